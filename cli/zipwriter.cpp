/*
 * Writes a zip archive as a forward-only stream, never seeking back. Each add() puts out a local
 * header, the deflated data and a descriptor, then remembers the entry; finish() turns the
 * remembered entries into the central directory and end record, so it comes once, after the last
 * add(). Both send their bytes through put(), whose running count supplies the offsets those
 * records hold.
 */
#include "zipwriter.h"

#include "zipformat.h"

#include <zlib.h>

#include <memory>

namespace changer {

namespace {

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;  // beyond it a zip needs the Zip64 extensions
constexpr std::size_t kChunk = 64 * 1024;

// Ends the zlib stream on whichever return leaves add(), but only once `open` says that
// initialising it succeeded.
struct DeflateStream {
    z_stream stream{};
    bool open = false;
    ~DeflateStream() {
        if (open) deflateEnd(&stream);
    }
};

}  // namespace

bool ZipWriter::put(const std::string& bytes, std::string& error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
        error = "cannot be written";
        return false;
    }
    // Counts only complete writes; entry offsets and the directory's position are taken from this
    // total.
    written_ += bytes.size();
    return true;
}

bool ZipWriter::add(const std::string& name, ByteSource& source, std::string& error) {
    if (entries_.size() >= 0xFFFF || written_ > kLimit) {
        error = "too many files or bytes for one zip";
        return false;
    }
    Entry entry;
    entry.name = name;
    // The cast loses nothing, since the check above refused a total beyond 32 bits.
    entry.offset = static_cast<std::uint32_t>(written_);
    // Sizes and checksum follow the data, so each file is read once and never held whole.
    if (!put(zipformat::localHeader(name), error)) return false;

    DeflateStream deflater;
    // Raw deflate at the best level: what zip's method 8 holds, the same bytes on every build.
    if (deflateInit2(&deflater.stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "cannot be compressed (zlib)";
        return false;
    }
    deflater.open = true;
    std::unique_ptr<char[]> in(new char[kChunk]), out(new char[kChunk]);
    std::uint64_t size = 0, packed = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (bool done = false; !done;) {
        const std::ptrdiff_t got = source.read(in.get(), kChunk);
        if (got < 0) {
            error = "cannot be read (" + source.errorText() + ")";
            return false;
        }
        // A read of 0 bytes still goes through deflate, with Z_FINISH, so even an empty source
        // gets a properly ended stream.
        done = got == 0;
        size += static_cast<std::uint64_t>(got);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.get()), static_cast<uInt>(got));
        deflater.stream.next_in = reinterpret_cast<Bytef*>(in.get());
        deflater.stream.avail_in = static_cast<uInt>(got);
        int result = Z_OK;
        // Repeats while the output buffer comes back full: 150000 bytes of pending output leave as
        // 65536, 65536 and 18928. After the last read it goes on until zlib reports the stream's
        // end.
        do {
            deflater.stream.next_out = reinterpret_cast<Bytef*>(out.get());
            deflater.stream.avail_out = static_cast<uInt>(kChunk);
            result = deflate(&deflater.stream, done ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                error = "cannot be compressed (zlib)";
                return false;
            }
            const std::size_t have = kChunk - deflater.stream.avail_out;
            packed += have;
            if (!put(std::string(out.get(), have), error)) return false;
        } while (deflater.stream.avail_out == 0 || (done && result != Z_STREAM_END));
        // Checked after every chunk, which keeps the three narrowing casts below exact.
        if (size > kLimit || written_ > kLimit) {
            error = "is too large for a zip (4 GiB at most)";
            return false;
        }
    }
    entry.crc = static_cast<std::uint32_t>(crc);
    entry.size = static_cast<std::uint32_t>(size);
    entry.packed = static_cast<std::uint32_t>(packed);
    if (!put(zipformat::dataDescriptor(entry.crc, entry.packed, entry.size), error)) return false;
    // Recorded last, so an entry that failed midway never reaches the central directory.
    entries_.push_back(std::move(entry));
    return true;
}

bool ZipWriter::finish(std::string& error) {
    // The directory begins here; its size is the growth of `written_` since, taken before the end
    // record is counted.
    const std::uint64_t start = written_;
    for (const Entry& entry : entries_)
        if (!put(zipformat::centralHeader(entry.name, entry.crc, entry.packed, entry.size, entry.offset), error)) return false;
    if (written_ > kLimit) {
        error = "is too large for a zip (4 GiB at most)";
        return false;
    }
    if (!put(zipformat::endRecord(entries_.size(), written_ - start, start), error)) return false;
    // fwrite may only have buffered the bytes, so a full disk can first show here.
    if (std::fflush(out_) != 0) {
        error = "cannot be written";
        return false;
    }
    return true;
}

}  // namespace changer

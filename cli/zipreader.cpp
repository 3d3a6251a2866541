/*
 * Unpacks a zip archive into a folder, entry by entry. The whole file is read into memory, the end
 * record at its very end leads to the central directory, and each directory entry leads to its
 * local header and data. An entry is written only after its name, bounds, size and checksum have
 * passed. The first failure ends the run with a message, leaving the entries before it on disk and
 * in the list of names.
 */
#include "zipreader.h"

#include "zipformat.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace changer {

namespace fs = std::filesystem;
using zipformat::field;

namespace {

bool readWhole(const std::string& file, std::string& bytes) {
    std::ifstream in(fs::u8path(file), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Names as a player's unzip could write them anywhere but inside the folder.
bool staysInside(std::string_view name) {
    // A backslash separates folders on Windows and a colon can name a drive there, so both are
    // refused on every system.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Looks at whole path parts: "a/../b" is refused, "a..b" is not. `<=` lets a name ending in
    // '/' finish with an empty last part.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(at, slash - at) == "..") return false;
        at = slash + 1;
    }
    return true;
}

bool inflated(std::string_view packed, std::uint32_t size, std::string& out) {
    z_stream stream{};
    // Negative window bits select raw deflate data, as zip entries carry no zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    out.assign(size, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = size;
    const int result = inflate(&stream, Z_FINISH);
    // The stream must end exactly where both buffers do: output left over means less data than
    // `size`, and input left over means bytes after the stream's end.
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

}  // namespace

bool unpackZip(const std::string& zipFile, const std::string& folder, std::vector<std::string>& names,
               std::string& error) {
    std::string zip;
    if (!readWhole(zipFile, zip)) {
        error = "cannot be read";
        return false;
    }
    const std::string_view bytes(zip);
    // The length is tested first because the subtraction would wrap around on a shorter file.
    if (bytes.size() < zipformat::kEndRecordSize ||
        field(bytes, bytes.size() - zipformat::kEndRecordSize, 4) != zipformat::kEndSignature) {
        error = "is not a zip this program wrote (no end record where it should be)";
        return false;
    }
    const std::size_t end = bytes.size() - zipformat::kEndRecordSize;
    const std::size_t count = field(bytes, end + 10, 2);
    std::size_t at = field(bytes, end + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        // field() gives 0 past the end of the file, so an offset out there fails this test as
        // well.
        if (field(bytes, at, 4) != zipformat::kCentralSignature) {
            error = "entry " + std::to_string(i + 1) + " of its directory is damaged";
            return false;
        }
        const std::uint16_t method = static_cast<std::uint16_t>(field(bytes, at + 10, 2));
        // Taken from the directory because the local header has zeros here when the sizes follow
        // the data.
        const std::uint32_t crc = field(bytes, at + 16, 4), packedSize = field(bytes, at + 20, 4),
                            size = field(bytes, at + 24, 4);
        const std::size_t nameLength = field(bytes, at + 28, 2), extra = field(bytes, at + 30, 2),
                          comment = field(bytes, at + 32, 2), local = field(bytes, at + 42, 4);
        // Measured against the start of the end record, so no header may reach into it.
        if (at + zipformat::kCentralHeaderSize + nameLength > end || local + zipformat::kLocalHeaderSize > end) {
            error = "entry " + std::to_string(i + 1) + " of its directory is damaged";
            return false;
        }
        const std::string name(bytes.substr(at + zipformat::kCentralHeaderSize, nameLength));
        // Steps over the extra field and comment too: an entry at 100 with a 5-byte name and
        // neither of them puts the next at 100 + 46 + 5 = 151.
        at += zipformat::kCentralHeaderSize + nameLength + extra + comment;
        if (!staysInside(name)) {
            error = "names a file out of the folder it is unpacked in: '" + name + "'";
            return false;
        }
        // Uses the local header's own name and extra lengths, which may differ from the
        // directory's. With the header at 0, a 5-byte name and no extra field, the data starts at
        // 35.
        const std::size_t data = local + zipformat::kLocalHeaderSize + field(bytes, local + 26, 2) + field(bytes, local + 28, 2);
        if (field(bytes, local, 4) != zipformat::kLocalSignature || data + packedSize > end) {
            error = name + ": its entry is damaged";
            return false;
        }
        std::string content;
        const std::string_view packed = bytes.substr(data, packedSize);
        // A stored entry is copied and only its length compared. Any method but these two counts
        // as unreadable and gets the message below.
        const bool read = method == zipformat::kStored ? (content.assign(packed), packed.size() == size)
                          : method == zipformat::kDeflated ? inflated(packed, size, content)
                                                           : false;
        // The inner crc32() call with a null buffer returns the starting value.
        if (!read || crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != crc) {
            error = name + ": its bytes do not unpack to what the zip says (size or checksum)";
            return false;
        }
        const fs::path target = fs::u8path(folder) / fs::u8path(name);
        std::error_code failed;
        fs::create_directories(target.parent_path(), failed);
        std::ofstream out(target, std::ios::binary);
        // flush() brings out write errors still held back by buffering, before the name is added
        // to the list.
        if (failed || !out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush()) {
            error = name + ": cannot be written in " + folder;
            return false;
        }
        names.push_back(name);
    }
    return true;
}

}  // namespace changer

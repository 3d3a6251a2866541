/*
 * Builds the throwaway add-on that a test works on, and the helpers that read back what a change
 * did to it. Constructing an AddonFolder makes a fresh folder and turns it into the working
 * directory, so table paths resolve inside it until the destructor restores the earlier directory.
 * The writers derive settings files, snippets, variants and pictures from the tool tables, so
 * expected contents can be computed with the same block helper. Snapshots of the folder can then
 * be compared before and after a command.
 */
#include "fixture.h"

#include "files.h"

#include "install.h"
#include "parts.h"
#include "rims.h"
#include "tablefiles.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace changer::testing_support {

// The result stays relative, so it lands in whatever folder is current at the time of use. For
// example "ini\wing\on.txt" becomes "ini/wing/on.txt".
fs::path hostFile(const std::string& tablePath) {
    std::string path = tablePath;
    for (char& c : path)
        if (c == '\\') c = '/';
    return fs::path(path);
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

namespace {

// In one piece, not a character at a time: the crash test reads files of many megabytes, which
// an unoptimised, sanitized build crawls through byte by byte.
std::string readAll(std::istream& in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// The marker itself counts as the first line: length 3 with option "Stock" gives the marker, then
// the marker followed by "|Stock|1" and by "|Stock|2".
std::vector<std::string> fixtureBlock(const BlockSpec& block, const char* option) {
    std::vector<std::string> lines{block.marker};
    for (std::size_t i = 1; i < block.length; ++i)
        lines.push_back(std::string(block.marker) + "|" + option + "|" + std::to_string(i));
    return lines;
}

AddonFolder::AddonFolder() : previous_(fs::current_path()) {
    static std::atomic<int> serial{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "addon";
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    // Unique per process too: the same test may run in two builds at once.
    static const unsigned process = std::random_device{}();
    // The process number keeps processes apart, while the serial keeps apart several folders made
    // within one test.
    path_ = fs::temp_directory_path() /
            ("changer-test-" + std::to_string(process) + "-" + std::to_string(serial++) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::current_path(path_);
}

AddonFolder::~AddonFolder() {
    // The working directory must move out first, since Windows refuses to remove a folder that is
    // some process's current one.
    fs::current_path(previous_);
    std::error_code ignored;
    // Read-only files must become writable again before the folder can go.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void AddonFolder::write(const std::string& tablePath, const std::string& bytes) {
    const fs::path file = hostFile(tablePath);
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
#ifndef _WIN32
    // A new file, not the old one cut: FAT under FUSE (fusefat) fails every write after cutting
    // a file, and then loops for ever on it. (Under Wine every removal is a costly call, and the
    // Wine tests write no FAT.)
    std::error_code ignored;
    fs::remove(file, ignored);
#endif
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed ASSERT ends only this function, which must return void for it; the caller carries
    // on with the failure recorded.
    ASSERT_TRUE(out.good()) << tablePath;
}

// An absent file gives nullopt while an empty one gives an empty string, so tests can tell the two
// apart.
std::optional<std::string> AddonFolder::read(const std::string& tablePath) const {
    std::ifstream in(hostFile(tablePath), std::ios::binary);
    if (!in) return std::nullopt;
    return readAll(in);
}

void AddonFolder::remove(const std::string& tablePath) { fs::remove(hostFile(tablePath)); }

void AddonFolder::makeReadOnly(const std::string& tablePath) {
    fs::permissions(hostFile(tablePath), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? readAll(in) : std::string();
}

std::optional<std::string> readHostFile(const std::string& hostPath) {
    IoFailure why;
    auto source = FileSource::open(hostPath, why);
    if (!source) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (std::ptrdiff_t n; (n = source->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

#ifndef _WIN32
// The child sends its result through a pipe, because after the fork nothing it changes in memory
// reaches the parent.
std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = body();
        if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
        // _exit skips the exit handlers and stream flushing inherited from the test process, which
        // would otherwise run a second time in the child.
        _exit(0);
    }
    // The parent must drop its own writing end, or the read loop below would never see the end of
    // the data.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write and never exit.
    waitpid(pid, nullptr, 0);
    return out;
}
#endif

std::vector<std::pair<std::string, std::string>> AddonFolder::snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        // The lock file holds no data: it is there so that installs can take turns.
        if (!entry.is_regular_file() || entry.path().filename() == kLockFile) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(fs::relative(entry.path(), path_).generic_string(), readAll(in));
    }
    // Directory iteration has no fixed order, so without sorting two snapshots of the same files
    // could differ.
    std::sort(files.begin(), files.end());
    return files;
}

void AddonFolder::writeAddon() { writeAddon({kAllTools.begin(), kAllTools.end()}); }

void AddonFolder::writeAddon(const std::vector<const Tool*>& tools) {
    // Each settings file with the blocks of every tool that splices it, in the tools' order.
    std::vector<std::pair<std::string, std::string>> settings;
    // The reference given back points into the vector and lasts only until another file is added,
    // so it is fetched anew for each tool.
    const auto settingsText = [&](const char* file) -> std::string& {
        for (auto& [name, text] : settings)
            if (name == file) return text;
        // LF-only on purpose: every file the tools write comes out with CR LF.
        return settings.emplace_back(file, "[Car]\nName=Fixture\n").second;
    };
    for (const Tool* tool : tools) {
        std::string& text = settingsText(tool->spliced.file);
        for (const BlockSpec& block : tool->spliced.blocks) {
            text += "; before " + std::string(tool->groups[block.group].key) + "\n";
            for (const auto& line : fixtureBlock(block, "original")) text += line + "\n";
        }
        // A snippet holds every block its group fills.
        for (std::size_t g = 0; g < tool->groups.size(); ++g) {
            const Group& group = tool->groups[g];
            for (const Option& option : group.options) {
                std::string snippet = "; snippet of " + std::string(group.label) + "\n";
                for (const BlockSpec& block : tool->spliced.blocks)
                    if (block.group == g)
                        for (const auto& line : fixtureBlock(block, option.label)) snippet += line + "\n";
                write(option.snippet, snippet);
            }
        }
        if (!tool->wholeFile) continue;
        const WholeFile& whole = *tool->wholeFile;
        write(whole.file, "secondary=original\n");
        // "variant=13": the lowest values of the choosing groups that choose it.
        for (const Variant& variant : whole.variants) {
            std::string name = "variant=";
            for (std::size_t i = 0; i < whole.choosers.size(); ++i) {
                // Bit n of the mask stands for value n, and bit 0 is never looked at. A mask of 12
                // (binary 1100) gives 2. Some bit from 1 up must be set, or the search has no end
                // within the mask.
                int value = 1;
                while (!(variant.values[i] >> value & 1u)) ++value;
                name += std::to_string(value);
            }
            write(variant.file, name + "\n");
        }
    }
    // Written only now because several tools may splice the same file, and its text grows until
    // the last of them is done. The closing line gives the last block something after it.
    for (const auto& [file, text] : settings) write(file, text + "[End]\n");
}

namespace {

// The lowest byte goes first: 0x0102 in two bytes comes out as 02 01.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string bitmapFile(const BitmapShape& shape) {
    const bool core = shape.headerSize == 12;
    const bool masks = shape.compression == 3;
    // A palette has one entry for each possible pixel value, three bytes each in the core header
    // and four otherwise: 8 bits a pixel need 768 or 1024 bytes.
    const std::uint32_t paletteBytes = shape.bitCount < 16 ? (core ? 3u : 4u) << shape.bitCount : 0;
    // A BITMAPINFOHEADER is followed by the masks; the later headers hold them.
    const std::uint32_t maskBytes = masks && shape.headerSize == 40 ? 12 : 0;
    const std::uint32_t offset = 14 + shape.headerSize + maskBytes + paletteBytes;
    // Rounds a row's bits up to whole 32-bit units. Width 4 at 24 bits is 96 bits, so 12 bytes;
    // width 5 is 120 bits, so 16 bytes, one of them padding.
    const std::uint32_t stride = (static_cast<std::uint32_t>(shape.width) * shape.bitCount + 31) / 32 * 4;
    const std::uint32_t rows = stride * static_cast<std::uint32_t>(std::abs(shape.height));

    std::string out = "BM";
    putLittleEndian(out, offset + rows, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, offset, 4);
    putLittleEndian(out, shape.headerSize, 4);
    if (core) {
        putLittleEndian(out, static_cast<std::uint32_t>(shape.width), 2);
        putLittleEndian(out, static_cast<std::uint32_t>(shape.height), 2);
        putLittleEndian(out, 1, 2);
        putLittleEndian(out, static_cast<std::uint32_t>(shape.bitCount), 2);
    } else {
        putLittleEndian(out, static_cast<std::uint32_t>(shape.width), 4);
        // A negative height keeps its two's complement bits through the cast, while the row size
        // above uses its absolute value.
        putLittleEndian(out, static_cast<std::uint32_t>(shape.height), 4);
        putLittleEndian(out, 1, 2);
        putLittleEndian(out, static_cast<std::uint32_t>(shape.bitCount), 2);
        putLittleEndian(out, shape.compression, 4);
        putLittleEndian(out, rows, 4);
        out.append(16, '\0');  // resolution and palette counts: defaults
        if (masks) {
            // Red, green, blue in that order: 5, 6 and 5 bits at 16 bits a pixel, otherwise 8
            // each.
            putLittleEndian(out, shape.bitCount == 16 ? 0xF800 : 0xFF0000, 4);
            putLittleEndian(out, shape.bitCount == 16 ? 0x07E0 : 0x00FF00, 4);
            putLittleEndian(out, shape.bitCount == 16 ? 0x001F : 0x0000FF, 4);
        }
        // Pads longer headers with zeros up to their stated size. With a 40-byte header the text
        // already has this length, with or without masks, and nothing changes.
        out.resize(14 + shape.headerSize + maskBytes, '\0');
    }
    out.append(paletteBytes + rows, '\0');
    return out;
}

void AddonFolder::writePictures() { writePictures({kAllTools.begin(), kAllTools.end()}); }

void AddonFolder::writePictures(const std::vector<const Tool*>& tools) {
    for (const TableFile& file : tableFiles(tools))
        if (file.kind == TableFile::Placeholder || file.kind == TableFile::Preview) write(file.path, bitmapFile());
}

std::string utf16Le(const std::string& ascii) {
    // The mark FF FE announces little-endian order. Each character then gets a zero high byte,
    // which is right for ASCII only: "A" becomes 41 00.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
}

}  // namespace changer::testing_support

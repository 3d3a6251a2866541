// make_bench_addon <folder> <MiB> <lf|crlf> <every-MiB|once>
//
// Lays out a partschanger add-on for the benchmarks: a main settings file of at least <MiB>
// MiB of "Key=Value" lines (20 to 80 bytes each) with all eight blocks, the snippets of every
// option, and the secondary settings file with its variants. The set of eight blocks stands
// once in the middle of the file, or once in every <every-MiB> MiB; each snippet holds one
// block per set, so a splice never runs past a snippet's end. Same arguments, same bytes.
#include "install.h"
#include "parts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using changer::BlockSpec;
using changer::kPartsChanger;

constexpr std::size_t kMinLine = 20, kMaxLine = 80;

// xorshift64*: fast, and the same sequence on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

const char* const kWords[] = {"Wheel", "Body", "Light", "Susp", "Damper", "Spring", "Camber", "Toe",
                              "Brake", "Gear", "Ratio", "Front", "Rear", "Left", "Right", "Mesh",
                              "Texture", "Offset", "Pos", "Rot", "Scale", "Mass", "Inertia", "Drag"};

// An ordinary line: mostly Key=Value, some section headers and comments. None starts with
// '-', so none can be taken for a marker.
std::string ordinaryLine(Random& random) {
    const std::size_t length = kMinLine + random.below(kMaxLine - kMinLine + 1);
    std::string line;
    line.reserve(length);
    const std::size_t kind = random.below(100);
    if (kind < 3) {
        line = "[";
        while (line.size() < length - 1) line += kWords[random.below(std::size(kWords))];
        line.resize(length - 1);
        line += ']';
        return line;
    }
    if (kind < 8) {
        line = "; ";
        while (line.size() < length) {
            line += kWords[random.below(std::size(kWords))];
            line += ' ';
        }
        line.resize(length);
        return line;
    }
    const std::size_t keyLength = 6 + random.below(length / 2 - 5);
    while (line.size() < keyLength) {
        if (!line.empty()) line += '_';
        line += kWords[random.below(std::size(kWords))];
    }
    line.resize(keyLength);
    line += '=';
    while (line.size() < length) {
        // Settings hold negative values too, so a '-' inside a line is common.
        if (random.below(4) == 0) line += '-';
        line += std::to_string(random.below(2000)) + "." + std::to_string(random.below(100000));
        line += ", ";
    }
    line.resize(length);
    return line;
}

// Line i (from 1) of a block, naming where it comes from.
std::string blockLine(const char* source, std::size_t block, std::size_t i, std::size_t set) {
    return "Part" + std::to_string(block) + "_Line" + std::to_string(i) + "=" + source + " " + std::to_string(set) +
           ", 0.2500, 1.0000, 0.0000";
}

class Output {
public:
    Output(const fs::path& path, bool crlf) : crlf_(crlf) {
        fs::create_directories(path.parent_path());
        file_ = std::fopen(path.string().c_str(), "wb");
        if (!file_) {
            std::perror(path.string().c_str());
            std::exit(1);
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~Output() {
        if (std::ferror(file_) || std::fclose(file_) != 0) {
            std::fputs("make_bench_addon: write failed\n", stderr);
            std::exit(1);
        }
    }
    void line(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputs(crlf_ ? "\r\n" : "\n", file_);
        bytes_ += text.size() + (crlf_ ? 2 : 1);
    }
    std::uint64_t bytes() const { return bytes_; }

private:
    std::FILE* file_;
    bool crlf_;
    std::uint64_t bytes_ = 0;
};

fs::path hostFile(const fs::path& folder, std::string tablePath) {
    for (char& c : tablePath)
        if (c == '\\') c = '/';
    return folder / tablePath;
}

// Returns how many sets of blocks it wrote.
std::size_t writeSettings(const fs::path& folder, std::uint64_t size, std::uint64_t every, bool crlf) {
    Output out(folder / changer::kMainSettings, crlf);
    Random random(0x5EEDF11E);
    // Each set starts halfway into its stretch of `every` bytes; its blocks are in check order
    // with a few ordinary lines between them.
    std::uint64_t nextSet = every / 2;
    std::size_t set = 0;
    while (out.bytes() < size || set == 0) {
        if (out.bytes() >= nextSet) {
            ++set;
            nextSet += every;
            for (std::size_t b = 0; b < kPartsChanger.spliced.blocks.size(); ++b) {
                const BlockSpec& block = kPartsChanger.spliced.blocks[b];
                out.line(block.marker);
                for (std::size_t i = 1; i < block.length; ++i) out.line(blockLine("original", b, i, set));
                for (int k = 0; k < 3; ++k) out.line(ordinaryLine(random));
            }
        }
        out.line(ordinaryLine(random));
    }
    return set;
}

void writeSnippets(const fs::path& folder, std::size_t sets, bool crlf) {
    for (std::size_t b = 0; b < kPartsChanger.spliced.blocks.size(); ++b) {
        const BlockSpec& block = kPartsChanger.spliced.blocks[b];
        for (const changer::Option& option : kPartsChanger.groups[block.group].options) {
            Output out(hostFile(folder, option.snippet), crlf);
            out.line("; snippet for " + std::string(option.label));
            out.line("; lines before the marker are not part of the block");
            for (std::size_t set = 1; set <= sets; ++set) {
                out.line(block.marker);
                for (std::size_t i = 1; i < block.length; ++i) out.line(blockLine(option.label, b, i, set));
            }
        }
    }
}

void writeSecondary(const fs::path& folder, bool crlf) {
    std::vector<fs::path> files{folder / changer::kSecondarySettings};
    for (const changer::Variant& variant : changer::kPartsChanger.wholeFile->variants)
        files.push_back(hostFile(folder, variant.file));
    for (const fs::path& file : files) {
        Output out(file, crlf);
        Random random(std::hash<std::string>{}(file.string()));
        for (int i = 0; i < 200; ++i) out.line(ordinaryLine(random));
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: make_bench_addon <folder> <MiB> <lf|crlf> <every-MiB|once>\n"
    "Lays out a partschanger add-on with a settings file of at least <MiB> MiB, its blocks once\n"
    "in the middle or once in every <every-MiB> MiB, for scripts/bench.\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 5) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    const std::uint64_t size = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::string eol = argv[3], spacing = argv[4];
    const bool crlf = eol == "crlf";
    if (size == 0 || (!crlf && eol != "lf")) {
        std::fputs("make_bench_addon: bad size or line end\n", stderr);
        return 2;
    }
    const std::uint64_t every = spacing == "once" ? size : std::strtoull(spacing.c_str(), nullptr, 10) << 20;
    if (every == 0) {
        std::fputs("make_bench_addon: bad spacing\n", stderr);
        return 2;
    }
    writeSnippets(folder, writeSettings(folder, size, every, crlf), crlf);
    writeSecondary(folder, crlf);
    return 0;
}

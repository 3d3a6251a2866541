#include "check.h"

#include "diff.h"

#include "files.h"
#include "hostpath.h"
#include "install.h"
#include "lines.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <utility>

namespace changer {

namespace {

// Windows matches file names without regard to case, so one file may be spelt two ways.
std::string fileKey(std::string_view tablePath) {
    std::string key(tablePath);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "12", "12 and 40", "12, 40 and 77".
std::string numberList(const std::vector<std::size_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
    return text;
}

std::string failureText(Fault fault, const std::string& detail) {
    if (fault == Fault::NotFound) return "not found";
    return detail.empty() ? "cannot be read" : "cannot be read (" + detail + ")";
}

struct FileBytes {
    bool read = false;
    Fault fault = Fault::NotFound;
    std::string detail;
    std::string bytes;
};

FileBytes readBytes(std::string_view tablePath) {
    FileBytes result;
    IoFailure why;
    auto source = FileSource::open(hostPath(tablePath), why);
    if (!source) {
        result.fault = why.fault;
        result.detail = why.detail;
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        const std::ptrdiff_t n = source->read(buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            result.fault = Fault::NotReadable;
            result.detail = source->errorText();
            return result;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.read = true;
    return result;
}

class Checker {
public:
    explicit Checker(const Addon& addon) : addon_(addon) {}

    CheckResult run() {
        settings();
        for (const Tool* tool : addon_.tools) {
            for (std::size_t g = 0; g < tool->groups.size(); ++g) {
                const Group& group = tool->groups[g];
                picture(group.placeholder);
                for (const Option& option : group.options) {
                    for (const BlockSpec& block : tool->spliced.blocks)
                        if (block.group == g) snippet(option.snippet, block);
                    picture(option.preview);
                }
            }
        }
        for (const Tool* tool : addon_.tools) {
            if (!tool->wholeFile) continue;
            // A missing file to replace whole is no problem: the install makes it from a variant.
            const FileLines& current = cache_.lines(tool->wholeFile->file);
            if (files_.insert(fileKey(tool->wholeFile->file)).second && !current.read && current.fault != Fault::NotFound)
                add(tool->wholeFile->file, 0, failureText(current));
            for (const Variant& variant : tool->wholeFile->variants) present(variant.file);
        }
        result_.filesChecked = files_.size();
        return std::move(result_);
    }

private:
    void add(std::string_view file, std::size_t line, std::string message) {
        result_.problems.push_back({std::string(file), line, std::move(message)});
    }

    // The file's lines, or null after reporting (once) why there are none.
    const FileLines* present(std::string_view file) {
        const FileLines& lines = cache_.lines(file);
        if (files_.insert(fileKey(file)).second && !lines.read) add(file, 0, failureText(lines));
        return lines.read ? &lines : nullptr;
    }

    void settings() {
        const FileLines* settings = present(kMainSettings);
        if (!settings) return;
        const std::size_t count = settings->lines.size();
        for (const Tool* tool : addon_.tools) {
            for (const BlockSpec& block : tool->spliced.blocks) {
                const std::vector<std::size_t> at = markerLines(settings->lines, block.marker);
                if (at.empty())
                    add(kMainSettings, 0,
                        "no line " + quoted(block.marker) + " for " + tool->name + " " + tool->groups[block.group].key);
                if (at.size() > 1)
                    add(kMainSettings, at.front(),
                        quoted(block.marker) + " occurs " + std::to_string(at.size()) + " times, at lines " +
                            numberList(at));
                for (std::size_t line : at) {
                    const std::size_t available = count - line + 1;
                    if (available < block.length)
                        add(kMainSettings, line,
                            "the block of " + quoted(block.marker) + " needs " + std::to_string(block.length) +
                                " lines; the file ends " + std::to_string(block.length - available) +
                                " lines short");
                }
            }
        }
    }

    void snippet(const char* file, const BlockSpec& block) {
        const FileLines* lines = present(file);
        if (!lines || !snippetBlocks_.emplace(fileKey(file), block.marker).second) return;
        const Block found = blockAt(lines->lines, block.marker, block.length);
        if (found.markerLine == 0)
            add(file, 0, "no line " + quoted(block.marker));
        else if (found.lines.size() < block.length)
            add(file, found.markerLine,
                "only " + std::to_string(found.lines.size()) + " lines from " + quoted(block.marker) +
                    " on; the block needs " + std::to_string(block.length));
    }

    void picture(const char* file) {
        if (!files_.insert(fileKey(file)).second) return;
        const FileBytes bytes = readBytes(file);
        if (!bytes.read) {
            add(file, 0, failureText(bytes.fault, bytes.detail));
            return;
        }
        std::string problem = bitmapProblem(bytes.bytes);
        if (!problem.empty()) add(file, 0, std::move(problem));
    }

    const Addon& addon_;
    FileCache cache_;
    std::set<std::string> files_;  // every file looked at, each reported on once
    std::set<std::pair<std::string, std::string>> snippetBlocks_;
    CheckResult result_;
};

std::uint32_t le(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

const char* compressionName(std::uint32_t compression) {
    switch (compression) {
    case 1: return " (BI_RLE8)";
    case 2: return " (BI_RLE4)";
    case 4: return " (BI_JPEG)";
    case 5: return " (BI_PNG)";
    case 6: return " (BI_ALPHABITFIELDS)";
    }
    return "";
}

}  // namespace

FileLines readLines(std::string_view tablePath) {
    FileLines result;
    const FileBytes file = readBytes(tablePath);
    result.read = file.read;
    result.fault = file.fault;
    result.detail = file.detail;
    if (file.read) result.lines = splitLines(file.bytes);
    return result;
}

std::string failureText(const FileLines& file) { return failureText(file.fault, file.detail); }

const FileLines& FileCache::lines(std::string_view tablePath) {
    const std::string key = fileKey(tablePath);
    auto it = files_.find(key);
    if (it == files_.end()) it = files_.emplace(key, readLines(tablePath)).first;
    return it->second;
}

std::vector<std::size_t> markerLines(const std::vector<std::string>& lines, std::string_view marker) {
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == marker) numbers.push_back(i + 1);
    return numbers;
}

Block blockAt(const std::vector<std::string>& lines, std::string_view marker, std::size_t length) {
    Block block;
    const auto first = std::find(lines.begin(), lines.end(), marker);
    if (first == lines.end()) return block;
    block.markerLine = static_cast<std::size_t>(first - lines.begin()) + 1;
    const std::size_t available = static_cast<std::size_t>(lines.end() - first);
    for (auto it = first; it != first + static_cast<std::ptrdiff_t>(std::min(length, available)); ++it)
        block.lines.emplace_back(*it);
    return block;
}

CheckResult checkAddon(const Addon& addon) { return Checker(addon).run(); }

std::string formatProblem(const CheckProblem& problem) {
    return problem.file + (problem.line ? ":" + std::to_string(problem.line) : "") + ": " + problem.message;
}

std::string checkText(const CheckResult& result) {
    std::string text;
    for (const CheckProblem& problem : result.problems) text += formatProblem(problem) + "\n";
    const std::size_t count = result.problems.size();
    text += (count == 0 ? std::string("no problems") : std::to_string(count) + (count == 1 ? " problem" : " problems")) +
            ", " + std::to_string(result.filesChecked) + " files checked\n";
    return text;
}

int runCheck(const Addon& addon, std::FILE* out) {
    const CheckResult result = checkAddon(addon);
    std::fputs(checkText(result).c_str(), out);
    return result.problems.empty() ? 0 : 1;
}

std::string bitmapProblem(std::string_view bytes) {
    constexpr std::size_t kFileHeader = 14;
    if (bytes.substr(0, 2) != "BM") return "not a bitmap (it does not start with \"BM\")";
    const auto tooShort = [&] { return "too short for a bitmap's headers (" + std::to_string(bytes.size()) + " bytes)"; };
    if (bytes.size() < kFileHeader + 4) return tooShort();
    const std::uint32_t headerSize = le(bytes, kFileHeader, 4);
    constexpr std::uint32_t kHeaderSizes[] = {12, 40, 52, 56, 108, 124};
    if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize) == std::end(kHeaderSizes))
        return "unsupported header size " + std::to_string(headerSize);
    if (bytes.size() < kFileHeader + headerSize) return tooShort();

    std::int64_t width, height;
    std::uint32_t planes, bitCount, compression = 0;
    const std::size_t h = kFileHeader;
    if (headerSize == 12) {  // BITMAPCOREHEADER: 16-bit fields, no compression
        width = le(bytes, h + 4, 2);
        height = le(bytes, h + 6, 2);
        planes = le(bytes, h + 8, 2);
        bitCount = le(bytes, h + 10, 2);
    } else {
        width = static_cast<std::int32_t>(le(bytes, h + 4, 4));
        height = static_cast<std::int32_t>(le(bytes, h + 8, 4));  // negative: rows stored top-down
        planes = le(bytes, h + 12, 2);
        bitCount = le(bytes, h + 14, 2);
        compression = le(bytes, h + 16, 4);
    }
    if (width <= 0) return "width " + std::to_string(width) + ", must be at least 1";
    if (height == 0) return "height 0";
    if (planes != 1) return std::to_string(planes) + " colour planes, must be 1";
    constexpr std::uint32_t kBitCounts[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kBitCounts), std::end(kBitCounts), bitCount) == std::end(kBitCounts))
        return std::to_string(bitCount) + " bits a pixel, must be 1, 4, 8, 16, 24 or 32";
    if (compression != 0 && compression != 3)
        return "unsupported compression " + std::to_string(compression) + compressionName(compression);
    if (compression == 3 && bitCount != 16 && bitCount != 32)
        return "BI_BITFIELDS with " + std::to_string(bitCount) + " bits a pixel, must be 16 or 32";

    const std::uint64_t offset = le(bytes, 10, 4);
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rows = stride * static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (offset + rows > bytes.size())
        return "the pixel rows need " + std::to_string(rows) + " bytes from offset " + std::to_string(offset) +
               ", the file has " + std::to_string(bytes.size());
    return "";
}

}  // namespace changer

#include "refusals.h"

namespace changer {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

namespace {
const char* groupLabel(const Tool& tool, std::size_t row) { return tool.groups[tool.spliced.blocks[row].group].label; }
}  // namespace

std::string blockName(const Tool& tool, std::size_t row) {
    return "the " + std::string(groupLabel(tool, row)) + " block " + quoted(tool.spliced.blocks[row].marker);
}

std::string noMarkerLine(const Tool& tool, std::size_t row) {
    return "has no line " + quoted(tool.spliced.blocks[row].marker) + " for the " + groupLabel(tool, row) + " block";
}

std::string markerOnlyInside(const Tool& tool, const MarkerSighting& seen) {
    return "has " + quoted(tool.spliced.blocks[seen.row].marker) + " only inside " + blockName(tool, seen.otherRow) +
           ", so the " + groupLabel(tool, seen.row) + " block cannot be replaced";
}

std::string markerPassedOver(const Tool& tool, const MarkerSighting& seen) {
    return blockName(tool, seen.row) + " directly follows " + blockName(tool, seen.otherRow) +
           ", which comes later in the check order: it would be kept unchanged";
}

std::string dataAfterEndMark(std::uint64_t offset) {
    return "has data after an end-of-file mark (byte 0x1A at offset " + std::to_string(offset) +
           "); the install would lose it";
}

bool startsAsUtf16(std::string_view head) {
    return head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
}

bool startsAsUtf16(ByteSource& source) {
    char head[2];
    std::size_t got = 0;
    while (got < 2) {
        const std::ptrdiff_t n = source.read(head + got, 2 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return startsAsUtf16(std::string_view(head, got));
}

std::string utf16Text() { return "is UTF-16 text; save it as ANSI or UTF-8"; }

}  // namespace changer

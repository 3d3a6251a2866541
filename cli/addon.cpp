/*
 * Finds which tools have files in the working folder, opens those files through the folder guard,
 * and turns failures into printable problems. Lines are compared in pieces: a caller runs begin,
 * feed and end once per line, and LineMatch pulls further pieces from the shared reader as needed,
 * so neither side must hold a whole line.
 */
#include "addon.h"

#include "addonfolder.h"
#include "guard.h"
#include "hostpath.h"

#include <algorithm>
#include <cctype>

namespace changer {

std::string formatProblem(const CheckProblem& problem) {
    return problem.file + (problem.line ? ":" + std::to_string(problem.line) : "") + ": " + problem.message;
}

std::string fileKey(std::string_view tablePath) {
    std::string key(tablePath);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

Addon addonInFolder(const std::vector<const Tool*>& tools) {
    Addon addon{{}, tools};
    for (const Tool* tool : tools)
        if (addonHere(*tool)) addon.tools.push_back(tool);
    return addon;
}

OpenFile openTableFile(std::string_view tablePath) {
    OpenFile file;
    file.source = openInsideFolder(std::string(tablePath), whereItLeads("."), file.why, &file.leadsOut);
    return file;
}

std::string failureText(const IoFailure& why) {
    if (why.fault == Fault::NotFound) return "not found";
    return why.detail.empty() ? "cannot be read" : "cannot be read (" + why.detail + ")";
}

CheckProblem readProblem(std::string_view tablePath, const ReadFailure& failure) {
    if (failure.kind == ReadFailure::Io) return {std::string(tablePath), 0, failureText({Fault::NotReadable, failure.detail})};
    OpenFile again = openTableFile(tablePath);
    return {std::string(tablePath), again ? lineAtOffset(*again.source, failure.offset) : 0,
            dataAfterEndMark(failure.offset) + ": remove the 0x1A, or what follows it"};
}

bool seekLine(LineReader& reader, std::string_view marker) {
    std::string_view line;
    while (reader.next(line))
        if (isLine(reader, line, marker)) return true;
    return false;
}

bool LineMatch::begin() {
    equal_ = reader_.next(rest_);
    if (!equal_) rest_ = {};
    return equal_;
}

void LineMatch::feed(std::string_view piece) {
    while (equal_ && !piece.empty()) {
        if (rest_.empty()) {
            // The reader's line has ended while fed text remains, so the fed line is longer.
            if (!reader_.partial()) {
                equal_ = false;
                return;
            }
            rest_ = reader_.more();
            continue;
        }
        // Pieces may break at different places: "ab" held against "abc" fed compares two bytes,
        // then "c" waits for the reader's next piece.
        const std::size_t n = std::min(piece.size(), rest_.size());
        equal_ = piece.substr(0, n) == rest_.substr(0, n);
        piece.remove_prefix(n);
        rest_.remove_prefix(n);
    }
}

bool LineMatch::end() {
    while (equal_ && rest_.empty() && reader_.partial()) rest_ = reader_.more();
    // Leftover reader text means the fed line was only a prefix, as "ab" is of "abc".
    equal_ = equal_ && rest_.empty() && !reader_.partial();
    return equal_;
}

}  // namespace changer

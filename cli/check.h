// `changer check`: every reason an install or a tool's window would fail in the current folder,
// each as `file:line: message`. Files are streamed, never read whole. Nothing here writes a file.
#pragma once

#include "addon.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

struct CheckResult {
    std::vector<CheckProblem> problems;
    // What is worth knowing but changes no install, such as snippet lines that are never
    // installed; they leave the exit status as it is.
    std::vector<CheckProblem> notes;
    std::size_t filesChecked = 0;
};

// Every problem an install or a tool's window would meet in the current folder, each once.
CheckResult checkAddon(const Addon& addon);

// What would keep the installs of `tools` from splicing `file`: UTF-16 text, data after a 0x1A,
// a marker missing (or a line that misses it by blanks, case, a CR, a UTF-8 byte-order mark or
// a character or two), present twice, passed over by the check order, only inside another
// block, or whose block runs past the end. The splice-side reasons come from the engine's own
// pass, so they are the install's.
void checkSplicedFile(const char* file, const std::vector<const Tool*>& tools, std::vector<CheckProblem>& problems);

// Why `line` is not `marker` although it nearly is: "it differs by ...; did you mean ...?", for
// blanks, an extra CR, case or a character or two (two for a long marker); empty when it is the
// marker itself, none when it is not near it, or when one of `others` is as near, so that another
// block's marker line is never taken for this one.
std::optional<std::string> markerNearMiss(std::string_view line, std::string_view marker,
                                          const std::vector<std::string_view>& others);

// A UTF-8 byte-order mark, which editors may put before a file's first line, and the words for
// one that stands before a line the install looks for.
constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF", 3};
extern const char* const kUtf8MarkText;

// Notes for a tool file's languages: each text that lacks a language other texts of the tool
// have (its players read it in another), and each of the tool's languages that the window's own
// texts lack, neither in the program nor under [texts.LANG].
void checkLanguages(const Tool& tool, std::vector<CheckProblem>& notes);

// One line per problem, one per note, then a summary line.
std::string checkText(const CheckResult& result);

// `changer check`: prints the check of the current folder, as text or JSON; 0 when there is no
// problem, else 1.
int runCheck(const Addon& addon, bool json, std::FILE* out);

}  // namespace changer

// `changer check`, and the reading it shares with `changer status`: the add-on's files read
// line by line with the engine's line model, so a block looks here exactly as the installs
// see it. Nothing here writes a file.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// Everything both commands look at.
struct Addon {
    std::vector<const Tool*> tools;
};

// A file's lines as the installs read them.
struct FileLines {
    bool read = false;  // opened and read to its end
    Fault fault = Fault::NotFound;
    std::string detail;  // the system's words when it could not be read
    std::vector<std::string> lines;
};

FileLines readLines(std::string_view tablePath);

// "not found", or "cannot be read (...)".
std::string failureText(const FileLines& file);

// Reads each file once: options share snippets, variants and pictures.
class FileCache {
public:
    const FileLines& lines(std::string_view tablePath);

private:
    std::map<std::string, FileLines> files_;  // by the path in lower case, as Windows matches it
};

// The numbers (from 1) of the lines equal to `marker`.
std::vector<std::size_t> markerLines(const std::vector<std::string>& lines, std::string_view marker);

struct Block {
    std::size_t markerLine = 0;           // from 1; 0 when no line equals the marker
    std::vector<std::string_view> lines;  // from the marker on, at most the block's length
    bool complete(std::size_t length) const { return markerLine != 0 && lines.size() == length; }
};

// The block at the first line equal to `marker`: where an install takes a snippet's block from,
// and the one `status` compares.
Block blockAt(const std::vector<std::string>& lines, std::string_view marker, std::size_t length);

struct CheckProblem {
    std::string file;       // as the tables write it
    std::size_t line = 0;   // from 1; 0 where no line applies
    std::string message;
};

struct CheckResult {
    std::vector<CheckProblem> problems;
    std::size_t filesChecked = 0;
};

// Every problem an install or a tool's window would meet in the current folder, each once.
CheckResult checkAddon(const Addon& addon);

// "file:line: message", or "file: message".
std::string formatProblem(const CheckProblem& problem);

// One line per problem, then a summary line.
std::string checkText(const CheckResult& result);

// `changer check`: prints the check of the current folder; 0 when there is no problem, else 1.
int runCheck(const Addon& addon, std::FILE* out);

// What keeps LoadImage(IMAGE_BITMAP, LR_LOADFROMFILE) from loading a file with these bytes;
// empty when nothing does.
std::string bitmapProblem(std::string_view bytes);

}  // namespace changer

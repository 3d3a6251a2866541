// Reading the add-on for `changer check` and `changer status`: its files opened as the installs
// open them, read line by line with the engine's line model (so a block looks here exactly as
// the installs see it), and compared line by line in bounded memory. Nothing here writes a file.
#pragma once

#include "files.h"
#include "lines.h"
#include "refusals.h"
#include "report.h"
#include "tooltable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// Everything both commands look at: the tools whose files they read and report, and the
// tools whose files share the folder (the install's neighbours, whose tables no file an
// install writes may be).
struct Addon {
    std::vector<const Tool*> tools;
    std::vector<const Tool*> neighbours = tools;
    // The tools come from a tool file: changerwindow serves them, which scales BMP, PNG and JPEG
    // pictures into its panels, and their author gives each block its lines.
    bool toolFile = false;
};

// The add-on in the working folder for a run over `tools`: those whose settings file (or its
// backup or original) is here, every one of `tools` a neighbour. Each built-in tool may belong
// to an add-on of its own, whose files another add-on's folder does not hold.
Addon addonInFolder(const std::vector<const Tool*>& tools);

struct CheckProblem {
    std::string file;      // as the tables write it
    std::size_t line = 0;  // from 1; 0 where no line applies
    std::string message;
};

// "file:line: message", or "file: message".
std::string formatProblem(const CheckProblem& problem);

// Windows matches file names without regard to case, so one file may be spelt two ways.
std::string fileKey(std::string_view tablePath);

// A file of the add-on open for reading, or why it is not.
struct OpenFile {
    std::unique_ptr<FileSource> source;
    IoFailure why;
    bool leadsOut = false;  // not opened: the guard refuses it (a link out of the folder)
    explicit operator bool() const { return source != nullptr; }
};
OpenFile openTableFile(std::string_view tablePath);

// "not found", or "cannot be read (...)".
std::string failureText(const IoFailure& why);

// A read that stopped early, as the install words it; the line where the 0x1A stands.
CheckProblem readProblem(std::string_view tablePath, const ReadFailure& failure);

// Whether `reader`'s current line, the first piece of which is `line`, is exactly `marker`.
inline bool isLine(const LineReader& reader, std::string_view line, std::string_view marker) {
    return !reader.partial() && line == marker;
}

// Reads up to and including the first line that is `marker`; false when there is none.
bool seekLine(LineReader& reader, std::string_view marker);

// Compares lines given in pieces with the next lines of a reader, in bounded memory.
class LineMatch {
public:
    explicit LineMatch(LineReader& reader) : reader_(reader) {}
    // Takes the reader's next line to compare with; false (and unequal) when it has none.
    bool begin();
    void feed(std::string_view piece);
    // Whether the pieces fed since begin() make the reader's line.
    bool end();

private:
    LineReader& reader_;
    std::string_view rest_;
    bool equal_ = false;
};

constexpr std::size_t kSmallLineBuffer = 32 * 1024;  // for the many readers a comparison holds open

}  // namespace changer

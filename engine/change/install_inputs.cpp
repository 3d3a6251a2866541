/*
 * Opens the files an install reads and keeps them as sources, gathering every failure in the
 * report instead of stopping at the first. InstallInputs::open resolves the folder once and passes
 * it to openInput for each file; close drops the sources but leaves the file names. The functions
 * at the end word failures for the report, and the splice findings use them too.
 */
#include "install_inputs.h"

#include "guard.h"
#include "hostpath.h"
#include "install.h"
#include "refusals.h"

namespace changer {

namespace {

// `lineByLine`: the install reads the file's lines, which UTF-16 text does not have. `root`:
// whereItLeads(".").
Input openInput(const char* file, const std::string& root, InstallReport& report, bool lineByLine = true) {
    // The Input comes back either with a source standing at its first byte, or with no source and
    // a problem in the report.
    IoFailure why;
    Input input{file, openInsideFolder(file, root, why)};
    if (!input.source) {
        ioProblem(report, file, why);
    } else if (!lineByLine) {
    } else if (startsAsUtf16(*input.source)) {
        report.problems.push_back({Fault::Utf16Text, file, 0, utf16Text()});
        input.source.reset();
    } else if (!input.source->rewind()) {  // from its first byte again
        ioProblem(report, file, {Fault::NotReadable, input.source->errorText()});
        input.source.reset();
    }
    return input;
}

}  // namespace

bool InstallInputs::open(const Tool& tool, const int* choices, InstallReport& report) {
    const std::string root = whereItLeads(".");
    settings = openInput(tool.spliced.file, root, report);
    // Choices count from 1: choice 2 takes options[1], and a 0 would index before the first
    // option. They must therefore be filled in and checked before this call. Blocks of the same
    // group each open the snippet again, so each has its own reading position.
    for (const BlockSpec& block : tool.spliced.blocks)
        snippets.push_back(openInput(tool.groups[block.group].options[choices[block.group] - 1].snippet, root, report));
    if (const WholeFile* whole = tool.wholeFile) {
        IoFailure why;
        if (regularFileExists(hostPath(whole->file), why)) {
            current = openInput(whole->file, root, report, false);  // its backup takes its bytes as they are
        } else if (why.fault == Fault::NotFound) {
            noBackupOf = whole->file;  // said once the install is through: a refused one made nothing
        } else {
            // Only a plain absence lets the install go on without a backup; taking any other
            // failure for absence would replace the file with no copy kept.
            ioProblem(report, whole->file, why);
        }
        if (const Variant* chosen = chosenVariant(*whole, choices))
            variant = openInput(chosen->file, root, report);
        else
            report.problems.push_back({Fault::NotFound, whole->file, 0, "has no variant for these choices"});
    }
    // Asks the whole report, so a problem from an earlier step makes this false too.
    return report.ok();
}

void InstallInputs::close() {
    settings.source.reset();
    current.source.reset();
    variant.source.reset();
    for (Input& snippet : snippets) snippet.source.reset();
}

void ioProblem(InstallReport& report, const char* file, const IoFailure& why) {
    report.problems.push_back({why.fault, file, 0, faultText(why.fault, why.detail)});
}

// `readFrom` is opened again to count lines, while `file` is the name the message shows. A failed
// read has no line to point at and gets 0.
void readProblem(InstallReport& report, const char* file, const std::string& readFrom, const ReadFailure& failure) {
    if (failure.kind == ReadFailure::Io) {
        report.problems.push_back({Fault::NotReadable, file, 0, faultText(Fault::NotReadable, failure.detail)});
        return;
    }
    report.problems.push_back({Fault::DataAfterEndMark, file, lineOf(readFrom, failure.offset), dataAfterEndMark(failure.offset)});
}

// Opens the file afresh, which leaves the reading position of the install's own source alone. The
// result 0 means that no line is known.
std::size_t lineOf(const std::string& hostFile, std::uint64_t offset) {
    IoFailure ignored;
    auto source = FileSource::open(hostFile, ignored);
    return source ? lineAtOffset(*source, offset) : 0;
}

}  // namespace changer

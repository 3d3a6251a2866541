/*
 * Puts an install's results into words. faultText phrases a fault, describe places a problem's
 * message after its file and line, and outcome sums up the files written and kept, joining their
 * names through listed.
 */
#include "report.h"

namespace changer {

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    // The first item is tested before the last, so a lone item gets no " and ".
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string faultText(Fault fault, const std::string& detail) {
    // Stays only for a value that no case below names.
    const char* text = "failed";
    switch (fault) {
    case Fault::NotFound: text = "not found"; break;
    case Fault::NotReadable: text = "cannot be read"; break;
    case Fault::NotRegular: text = "is not a regular file"; break;
    case Fault::ReadOnly: text = "is read-only"; break;
    case Fault::Locked: text = "is in use by another program"; break;
    case Fault::NotWritable: text = "cannot be written"; break;
    case Fault::WriteError: text = "could not be written completely"; break;
    case Fault::DataAfterEndMark: text = "has data after an end-of-file mark"; break;
    case Fault::Utf16Text: text = "is UTF-16 text"; break;
    case Fault::SnippetEnded: text = "cannot fill its block"; break;
    case Fault::MarkerMissing: text = "lacks a block"; break;
    case Fault::MarkerPassedOver: text = "has a block the install would skip"; break;
    case Fault::BadChoice: text = "has no such option"; break;
    case Fault::Busy: text = "another install is running in this folder"; break;
    case Fault::ChangedOutside: text = kChangedOutsideText; break;
    }
    return detail.empty() ? text : std::string(text) + " (" + detail + ")";
}

std::string describe(const Problem& problem) {
    // A problem that concerns no single file, such as a restore that finds nothing to restore, is
    // its message alone.
    if (problem.file.empty()) return problem.message;
    std::string text = problem.file;
    if (problem.line > 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.message;
}

std::string outcome(const InstallReport& report) {
    // With nothing written, the files in kept are not listed.
    if (report.written.empty()) return "nothing was changed";
    std::string text = listed(report.written) + (report.written.size() == 1 ? " is new" : " are new");
    if (!report.kept.empty())
        text += "; " + listed(report.kept) + (report.kept.size() == 1 ? " keeps its old bytes" : " keep their old bytes");
    return text;
}

}  // namespace changer

/*
 * Words each problem as one line: file, fault, detail in brackets if there is one, then the files
 * that keep their old bytes.
 */
#include "report.h"

namespace changer {

namespace {

const char* faultText(Fault fault) {
    switch (fault) {
    case Fault::NotFound: return "not found";
    case Fault::NotReadable: return "cannot be read";
    case Fault::ReadOnly: return "is read-only";
    case Fault::Locked: return "is in use by another program";
    case Fault::NotWritable: return "cannot be written";
    case Fault::WriteError: return "could not be written completely";
    case Fault::SnippetEnded: return "cannot fill its block";
    case Fault::BadChoice: return "has no such option";
    }
    // Reached only by a value outside the cases above.
    return "failed";
}

}  // namespace

std::string describe(const Problem& problem) {
    std::string text = problem.file + ": " + faultText(problem.fault);
    if (!problem.detail.empty()) text += " (" + problem.detail + ")";
    const auto& files = problem.unchanged;
    // Three files a, b and c give "; a, b and c are unchanged"; a single one gives "; a is
    // unchanged".
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "; " : i + 1 == files.size() ? " and " : ", ") + files[i];
    if (!files.empty()) text += files.size() == 1 ? " is unchanged" : " are unchanged";
    return text;
}

}  // namespace changer

/*
 * Composes the messages shown when the window cannot start on the add-on. Each public function
 * picks a text by what is known of the failure, fills in its names, and passes it to `box`, which
 * adds that nothing was changed and then any advice. The functions only build strings; showing
 * them is left to the caller.
 */
#include "startwords.h"

namespace changer::toolwindow {

namespace {

// A path's last name: what a player sees of a file in the folder.
std::string nameOf(const std::string& path) {
    // Takes either kind of slash; a path without one is returned whole.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What is wrong, that nothing was changed, then what to do.
std::string box(const WindowTexts& texts, const std::string& wrong, const std::string& advice) {
    // Without advice the blank line is left out too, so the message does not end in empty space.
    return wrong + " " + texts(WindowText::NothingChanged) + (advice.empty() ? "" : "\n\n" + advice);
}

}  // namespace

std::string notHereAtStartText(const Tool& tool, const std::string& folder, const std::string& programFolder,
                               const WindowTexts& texts) {
    const std::string settings = tool.spliced.file;
    // Tested before `folder`, because both can apply: the program's folder explains why Windows
    // started it elsewhere, and an empty `folder` then only selects the wording that leaves it
    // out.
    if (!programFolder.empty()) {
        const std::string wrong =
            folder.empty()
                ? texts(WindowText::NotHereProgramFolderUnread, {{"file", settings}, {"program-folder", programFolder}})
                : texts(WindowText::NotHereProgramFolder,
                        {{"file", settings}, {"folder", folder}, {"program-folder", programFolder}});
        return box(texts, wrong, texts(WindowText::MoveShorter));
    }
    if (folder.empty()) return box(texts, texts(WindowText::NotHereTooLong, {{"file", settings}}), texts(WindowText::MoveShorter));
    return box(texts, texts(WindowText::NotHere, {{"file", settings}, {"folder", folder}}),
               texts(WindowText::StartFromAddon, {{"file", settings}}));
}

std::string toolFileFaultText(const ToolFileError& error, const WindowTexts& texts) {
    const std::string file = nameOf(error.file);
    // Only a fault with a line above 0 has a place in the file to show; otherwise the message
    // stands without line and column.
    const std::string fault =
        error.line > 0 ? texts(WindowText::ToolFileFault, {{"file", file},
                                                           {"line", std::to_string(error.line)},
                                                           {"column", std::to_string(error.column)},
                                                           {"message", error.message}})
                       : texts(WindowText::ToolFileUnreadable, {{"file", file}, {"message", error.message}});
    // The author's own form as the reader gives it: the author searches for it, whatever the player reads.
    return box(texts, fault, texts(WindowText::TellAuthor) + "\n    " + error.text());
}

std::string toolFileMissingText(const std::string& program, const std::string& toolFile, LookedFor where,
                                const WindowTexts& texts) {
    // A file given by name is shown with the path as it was given, and without advice. The cases
    // below show only its last name.
    if (where == LookedFor::Named) return box(texts, texts(WindowText::MissingNamed, {{"file", toolFile}}), "");
    const std::string file = nameOf(toolFile);
    if (where == LookedFor::BesideItselfAlone)
        return box(texts, texts(WindowText::MissingAlone, {{"program", program}, {"file", file}}), "");
    // What remains is BesideTheTool, the only case here that advises copying again.
    return box(texts, texts(WindowText::MissingBeside, {{"file", file}, {"program", program}}),
               texts(WindowText::CopyAgain));
}

}  // namespace changer::toolwindow

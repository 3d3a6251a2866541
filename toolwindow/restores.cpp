// The two restores: the files as they were before the last install, and as the add-on shipped
// them, each after its question.
#include "toolwindow_class.h"

namespace changer::toolwindow {

void ToolWindow::restoreFrom(RestoreFrom from) {
    if (!here()) return;
    const bool undo = from == RestoreFrom::Backups;
    const CommandWords words = undo ? CommandWords{"The files could not be put back as they were before the last install:", kUndoLabel}
                                    : CommandWords{"The files could not be put back as the add-on shipped them:", kShippedLabel};
    Found found;
    if (!finishInterrupted(found, words)) return;
    found.changed = readAgain();
    // Putting back an install that did not finish may leave nothing more to put back: the
    // button is greyed then, and the player told so instead of a refusal.
    if (!restorable({&tool_}, from)) {
        const std::string nothing = !undo ? "No files as the add-on shipped them were kept here (the first install keeps them)."
                                    : found.putBack.empty() ? "There is no install here to undo."
                                                            : "There is no install before it to undo.";
        box(found.text() + nothing, MB_ICONINFORMATION);
        return;
    }
    const std::string question = undo ? "Put the files back as they were before the last install?"
                                      : "Put the files back as the add-on shipped them?";
    if (box(found.text() + question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const InstallReport report = [&] {
        WaitCursor waiting;
        return restore({&tool_}, from);
    }();
    if (!report.ok()) {
        sayFailed({}, report, words, false);
        return;
    }
    std::string text = undo ? "The files are back as they were before the last install:" : "The files are back as the add-on shipped them:";
    for (const std::string& file : report.written) text += "\n    " + file;
    box(text + notesText(report), MB_ICONINFORMATION);
    readHeld();
}

}  // namespace changer::toolwindow

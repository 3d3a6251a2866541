// The two restores: the files as they were before the last install, and as the add-on shipped
// them, each after its question.
#include "toolwindow_class.h"

namespace changer::toolwindow {

void ToolWindow::restoreFrom(RestoreFrom from) {
    if (!here()) return;
    const bool undo = from == RestoreFrom::Backups;
    const CommandWords words = undo ? CommandWords{texts_(WindowText::UndoFailed), texts_(WindowText::Undo)}
                                    : CommandWords{texts_(WindowText::ShippedFailed), texts_(WindowText::Shipped)};
    Found found;
    if (!finishInterrupted(found, words)) return;
    found.changed = readAgain();
    // Putting back an install that did not finish may leave nothing more to put back: the
    // button is greyed then, and the player told so instead of a refusal.
    if (!restorable({&tool_}, from)) {
        const WindowText nothing = !undo ? WindowText::NothingShipped
                                   : found.putBack.empty() ? WindowText::NothingToUndo
                                                           : WindowText::NothingBefore;
        box(found.text() + texts_(nothing), MB_ICONINFORMATION);
        return;
    }
    const std::string question = texts_(undo ? WindowText::UndoQuestion : WindowText::ShippedQuestion);
    if (box(found.text() + question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const InstallReport report = [&] {
        WaitCursor waiting;
        return restore({&tool_}, from);
    }();
    if (!report.ok()) {
        sayFailed({}, report, words, false);
        return;
    }
    std::string text = texts_(undo ? WindowText::UndoDone : WindowText::ShippedDone);
    for (const std::string& file : report.written) text += "\n    " + file;
    box(text + notesText(report), MB_ICONINFORMATION);
    readHeld();
}

}  // namespace changer::toolwindow

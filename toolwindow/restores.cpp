// The two restores: the files as they were before the last install, and as the add-on shipped
// them, each after its question.
#include "toolwindow_class.h"

namespace changer::toolwindow {

void ToolWindow::restoreFrom(RestoreFrom from) {
    if (!here()) return;
    std::string found;
    if (!finishInterrupted(found)) return;
    found += readAgain();
    const bool undo = from == RestoreFrom::Backups;
    const std::string question = undo ? "Put the files back as they were before the last install?"
                                      : "Put the files back as the add-on shipped them?";
    if (box(found + question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const InstallReport report = [&] {
        WaitCursor waiting;
        return restore({&tool_}, from);
    }();
    if (!report.ok()) {
        sayFailed("", report);
        return;
    }
    std::string text = undo ? "The files are back as they were before the last install:" : "The files are back as the add-on shipped them:";
    for (const std::string& file : report.written) text += "\n    " + file;
    box(text + notesText(report), MB_ICONINFORMATION);
    readHeld();
}

}  // namespace changer::toolwindow

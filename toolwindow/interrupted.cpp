// An install that did not finish in the folder: said when the window starts, and put back
// first by each install and restore the window makes, as by every command of changer.
#include "toolwindow_class.h"

#include "files.h"
#include "hostpath.h"
#include "install.h"
#include "ownfiles.h"

#include <cctype>

namespace changer::toolwindow {

void ToolWindow::sayIfInterrupted() {
    if (!somethingAt(hostPath(kUnfinishedRecord))) return;
    // The record is there while an install runs, too: the words are true of both.
    box("An install in this folder has not finished: it was interrupted (the program was ended, or the computer "
        "lost power), or it is running now. Until it is finished or put back, the files may hold part of it, and "
        "so may what this window shows.\n\n\"" + std::string(tool_.window.buttonLabel) + "\", \"" + kUndoLabel +
            "\" and \"" + kShippedLabel + "\" first put its files back as they were before it (or wait for it to "
            "finish), and say so.",
        MB_ICONWARNING);
}

bool ToolWindow::finishInterrupted(Found& found, const CommandWords& command) {
    InstallReport report;
    const bool finished = [&] {
        WaitCursor waiting;
        return finishUnfinished({&tool_}, report);
    }();
    if (!finished) {
        sayFailed({}, report, command, false);
        return false;
    }
    // The engine's words, each a sentence of its own.
    for (std::string note : report.notes) {
        note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
        found.putBack += note + ".\n";
    }
    if (!found.putBack.empty()) found.putBack += "\n";
    return true;
}

}  // namespace changer::toolwindow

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
    box(texts_(WindowText::Interrupted, {{"button", tool_.window.buttonLabel},
                                         {"undo", texts_(WindowText::Undo)},
                                         {"shipped", texts_(WindowText::Shipped)}}),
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

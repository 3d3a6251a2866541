// The window's commands: install after a preview of what it will do, the buttons and the choices
// clicked or passed through by the keyboard.
#include "toolwindow_class.h"

#include "addonfolder.h"
#include "advice.h"
#include "choices.h"
#include "controlids.h"
#include "host.h"
#include "install.h"
#include "installpreview.h"
#include "status.h"
#include "widetext.h"

namespace changer::toolwindow {

namespace {

// The working folder, as the failure box names it.
std::string currentFolderUtf8() {
    bool tooLong = false;
    const std::string name = currentFolderName(tooLong);
    return name.empty() ? "." : name;
}

}  // namespace

bool ToolWindow::here() {
    // Outside the add-on's folder an install or a restore would leave its lock file behind.
    if (addonHere(tool_)) return true;
    bool tooLong = false;
    box(notHereBoxText(tool_, currentFolderName(tooLong), ""), MB_ICONERROR);
    return false;
}

void ToolWindow::sayFailed(const Found& found, const InstallReport& report, const CommandWords& command, bool dryRun) {
    // A dry run writes nothing, whatever its report lists; what an interrupted install left was
    // put back before, and said above.
    std::string result = outcomeSentence(report);
    if (dryRun || report.written.empty())
        result = texts_(found.putBack.empty() ? WindowText::NothingChanged : WindowText::NothingElseChanged);
    box(found.text() + failureBoxText(tool_, report, currentFolderUtf8(), {command.heading, result, command.button}) +
            notesText(report),
        MB_ICONERROR);
}

int ToolWindow::box(const std::string& text, UINT flags) {
    return MessageBoxW(hwnd_, wide(text).c_str(), wide(tool_.window.title).c_str(), flags);
}

void ToolWindow::onCommand(int id, int code, HWND control) {
    if (id == kInstallId || id == kUndoId || id == kShippedId) {
        if (code == BN_SETFOCUS) return makeDefault(id);
        if (code != BN_CLICKED) return;
        if (id == kInstallId) return install();
        return restoreFrom(id == kUndoId ? RestoreFrom::Backups : RestoreFrom::Originals);
    }
    if (id == IDCANCEL) {
        DestroyWindow(hwnd_);
        return;
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        for (std::size_t o = 0; o < groups_[g].radios.size(); ++o) {
            if (groups_[g].radios[o] != control || id != radioId(g, o)) continue;
            const int value = static_cast<int>(o + 1);
            if (code == BN_CLICKED) choose(g, value);
            // The panel follows the keyboard's focus, and shows the choice again when it leaves.
            if (code == BN_SETFOCUS) {
                makeDefault(kInstallId);
                showPicture(g, value);
                ensureVisible(layout_.groups[g].radios[o]);
                ensureVisible(layout_.groups[g].box);
            }
            if (code == BN_KILLFOCUS) showPicture(g, groups_[g].chosen);
            return;
        }
    }
}

void ToolWindow::install() {
    if (!here()) return;
    const CommandWords words{texts_(WindowText::InstallFailed), tool_.window.buttonLabel};
    // What the box says first: what the window found since it read the files.
    Found found;
    if (!finishInterrupted(found, words)) return;
    found.changed = readAgain();
    // Each time the files change between the window's reading and the install's, it reads them
    // again; a program that keeps writing them is waited for by the player, not in a loop.
    for (int readings = 1;; ++readings) {
        std::string missing;
        for (std::size_t g = 0; g < groups_.size(); ++g)
            if (groups_[g].chosen == 0) missing += std::string(missing.empty() ? "" : ", ") + tool_.groups[g].label;
        if (!missing.empty()) {
            box(found.text() + tool_.window.warning + "\n\n" + texts_(WindowText::StillToChoose, {{"groups", missing}}), MB_ICONWARNING);
            return;
        }
        // A partial install of the groups the player chose in, as changer's GROUP=OPTION is: the
        // others keep what their blocks hold, read under the install's lock, and only while the
        // files still hold what the window showed.
        const std::vector<int> players = playersChoices();
        std::vector<Held> shown;
        for (const GroupControls& g : groups_) shown.push_back(g.held);
        bool changed = false;
        InstallOptions options;
        options.fillChoices = [&](std::vector<int>& choices, InstallReport& report) {
            StatusReport status;
            if (heldOptions(tool_, &status) != shown) {
                changed = true;
                report.problems.push_back({Fault::Busy, "", 0, "the files changed since the window read them"});
                return false;
            }
            return fillKeptChoices(tool_, status, choices, report);
        };
        options.dryRun = true;
        std::vector<int> choices;
        const InstallReport preview = [&] {
            WaitCursor waiting;
            return changer::install(tool_, players.data(), options, &choices);
        }();
        if (changed && readings == 3) {
            box(found.text() + readAgain() + texts_(WindowText::KeepChanging, {{"button", tool_.window.buttonLabel}}), MB_ICONWARNING);
            return;
        }
        if (changed) {
            found.changed = readAgain();
            continue;
        }
        if (!preview.ok()) {
            sayFailed(found, preview, words, true);
            return;
        }
        if (box(found.text() + installPreviewText(tool_, shown, choices, preview, texts_), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;

        options.dryRun = false;
        const InstallReport report = [&] {
            WaitCursor waiting;
            return changer::install(tool_, players.data(), options);
        }();
        if (changed) {
            // Another program changed them while the question was open: the player sees that
            // and is asked again, rather than having it undone.
            found = {"", readAgain()};
            readings = 0;  // the player answers each question
            continue;
        }
        if (!report.ok()) {
            // The choices stay, so the player can mend the cause and press again.
            sayFailed({}, report, words, false);
            return;
        }
        box(tool_.window.success + notesText(report), MB_ICONINFORMATION);
        DestroyWindow(hwnd_);
        return;
    }
}

}  // namespace changer::toolwindow

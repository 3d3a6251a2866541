// The window's commands: install after a preview of what it will do, the two restores, and the
// choices clicked or passed through by the keyboard.
#include "toolwindow_class.h"

#include "addonfolder.h"
#include "advice.h"
#include "controlids.h"
#include "host.h"
#include "install.h"
#include "installpreview.h"
#include "widetext.h"

namespace changer::toolwindow {

namespace {

// The working folder, as the failure box names it.
std::string currentFolderUtf8() {
    bool tooLong = false;
    const std::string name = currentFolderName(tooLong);
    return name.empty() ? "." : name;
}

// Why nothing may start here: outside the add-on's folder an install or a restore would leave its
// lock file behind; "" in the add-on's folder.
std::string notHereText(const Tool& tool) {
    if (addonHere(tool)) return "";
    bool tooLong = false;
    return notHereBoxText(tool, currentFolderName(tooLong), "");
}

}  // namespace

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
    std::vector<int> felni;
    std::vector<Held> held;
    std::string missing;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        felni.push_back(groups_[g].chosen);
        held.push_back(groups_[g].held);
        if (groups_[g].chosen == 0) missing += std::string(missing.empty() ? "" : ", ") + tool_.groups[g].label;
    }
    if (!missing.empty()) {
        box(std::string(tool_.window.warning) + "\n\nStill to choose: " + missing, MB_ICONWARNING);
        return;
    }
    if (const std::string notHere = notHereText(tool_); !notHere.empty()) {
        box(notHere, MB_ICONERROR);
        return;
    }

    // What the install would do, from a dry run: the groups that change and the files written.
    InstallOptions dry;
    dry.dryRun = true;
    const InstallReport preview = [&] {
        WaitCursor waiting;
        return changer::install(tool_, felni.data(), dry);
    }();
    if (!preview.ok()) {
        box(failureBoxText(tool_, preview, currentFolderUtf8()) + notesText(preview), MB_ICONERROR);
        return;
    }
    if (box(installPreviewText(tool_, held, felni, preview), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;

    const InstallReport report = [&] {
        WaitCursor waiting;
        return changer::install(tool_, felni.data());
    }();
    if (!report.ok()) {
        // The choices stay, so the player can mend the cause and press again.
        box(failureBoxText(tool_, report, currentFolderUtf8()) + notesText(report), MB_ICONERROR);
        return;
    }
    box(tool_.window.success + notesText(report), MB_ICONINFORMATION);
    DestroyWindow(hwnd_);
}

void ToolWindow::restoreFrom(RestoreFrom from) {
    if (const std::string notHere = notHereText(tool_); !notHere.empty()) {
        box(notHere, MB_ICONERROR);
        return;
    }
    const bool undo = from == RestoreFrom::Backups;
    const std::string question = undo ? "Put the files back as they were before the last install?"
                                      : "Put the files back as the add-on shipped them?";
    if (box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const InstallReport report = [&] {
        WaitCursor waiting;
        return restore({&tool_}, from);
    }();
    if (!report.ok()) {
        box(failureBoxText(tool_, report, currentFolderUtf8()) + notesText(report), MB_ICONERROR);
        return;
    }
    std::string text = undo ? "The files are back as they were before the last install:" : "The files are back as the add-on shipped them:";
    for (const std::string& file : report.written) text += "\n    " + file;
    box(text + notesText(report), MB_ICONINFORMATION);
    readHeld();
}

}  // namespace changer::toolwindow

// The choice in each group: from what the files hold when the window starts (or the earlier
// choice, after a change from outside) and after a restore, or from a click, with the note beside
// the group; what the files hold read again before an install or a restore, which the groups the
// player left follow.
#include "toolwindow_class.h"

#include "addon.h"
#include "files.h"
#include "hostpath.h"
#include "install.h"
#include "installpreview.h"
#include "ownfiles.h"
#include "restore.h"
#include "status.h"
#include "widetext.h"

namespace changer::toolwindow {

void ToolWindow::readHeld(StatusReport* status) { takeHeld(heldOptions(tool_, status)); }

void ToolWindow::takeHeld(const std::vector<Held>& held) {
    filesRead_ = true;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].held = held[g];
        choose(g, held[g].option());
        updateNote(g);
    }
    updateRestoreButtons();
}

void ToolWindow::takeStart(StartReading& read, UINT dpi) {
    // The pictures read for the DPI the window still has, which takeHeld then keeps.
    for (std::size_t g = 0; g < read.pictures.size() && dpi == dpi_; ++g) {
        GroupControls& group = groups_[g];
        // A picture with a description under it is read for the room above that (showPicture).
        const int value = read.startsWith(g);
        if (value != 0 && tool_.groups[g].options[static_cast<std::size_t>(value - 1)].description) continue;
        group.shown = value;
        group.pictureName = wide(picturePath(tool_.groups[g], group.shown));
        group.picture = std::move(read.pictures[g]);
        if (group.panel) InvalidateRect(group.panel, nullptr, TRUE);
    }
    takeHeld(read.held);
    // The earlier choices are the player's until changed: the install installs them.
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (read.earlier.choices[g]) choose(g, read.earlier.choices[g]);
}

bool ToolWindow::playerChose(std::size_t g) const { return groups_[g].chosen != groups_[g].held.option(); }

std::vector<int> ToolWindow::playersChoices() const {
    std::vector<int> choices;
    for (std::size_t g = 0; g < groups_.size(); ++g) choices.push_back(playerChose(g) ? groups_[g].chosen : 0);
    return choices;
}

std::string ToolWindow::readAgain() {
    const std::vector<Held> now = [&] {
        WaitCursor waiting;
        return heldOptions(tool_);
    }();
    std::vector<Held> before;
    const std::vector<int> players = playersChoices();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        before.push_back(groups_[g].held);
        groups_[g].held = now[g];
        if (players[g] == 0) choose(g, now[g].option());
        updateNote(g);
    }
    updateRestoreButtons();
    return changedFilesText(tool_, before, now, players, texts_);
}

void ToolWindow::updateNote(std::size_t g) {
    if (groups_[g].note) SetWindowTextW(groups_[g].note, wide(heldNote(groups_[g].held, texts_)).c_str());
}

void ToolWindow::choose(std::size_t g, int value) {
    groups_[g].chosen = value;
    // A group not made yet shows its choice once it is (createGroupsUpTo).
    if (groups_[g].radios.empty()) return;
    showChoice(g);
    showPicture(g, value);
}

void ToolWindow::showChoice(std::size_t g) {
    GroupControls& group = groups_[g];
    const int value = group.chosen;
    // Tab comes to the chosen option, or to the first while none is.
    const auto stop = [](int chosen, std::size_t o) { return chosen == 0 ? o == 0 : static_cast<int>(o + 1) == chosen; };
    for (std::size_t o = 0; o < group.radios.size(); ++o) {
        const bool on = static_cast<int>(o + 1) == value, was = static_cast<int>(o + 1) == group.checked;
        // Only the buttons that change: each call is a round trip to the window system, and a
        // large tool has a thousand buttons.
        if (on == was && stop(value, o) == stop(group.checked, o)) continue;
        SendMessageW(group.radios[o], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        const LONG_PTR style = GetWindowLongPtrW(group.radios[o], GWL_STYLE);
        SetWindowLongPtrW(group.radios[o], GWL_STYLE,
                          stop(value, o) ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        // Painted whole once the choice is made: the button draws its focus rectangle by
        // turning pixels over, and the check mark's redraw can turn it off again (Wine, after
        // the arrow keys and access keys).
        InvalidateRect(group.radios[o], nullptr, TRUE);
    }
    group.checked = value;
}

void ToolWindow::updateRestoreButtons() {
    // An install that did not finish is put back by either first, after which there may be more.
    const bool unfinished = somethingAt(hostPath(kUnfinishedRecord));
    const RestoreFrom froms[] = {RestoreFrom::Backups, RestoreFrom::Originals};
    for (std::size_t b = 1; b < 3; ++b) {
        if (!buttons_[b]) continue;
        const bool enable = unfinished || restorable({&tool_}, froms[b - 1]);
        // A greyed button can no longer have the focus, nor be the one Enter presses.
        if (!enable && GetFocus() == buttons_[b]) focusFirstGroup();
        if (!enable && defaultId_ == GetDlgCtrlID(buttons_[b])) makeDefault(kInstallId);
        EnableWindow(buttons_[b], enable);
    }
}

void ToolWindow::sayWhatCannotBeRead(const StatusReport& status) {
    if (status.problems.empty()) return;
    // The settings file in the install's words, which name one another program holds as such.
    const OpenFile settings = openTableFile(tool_.spliced.file);
    std::string text = texts_(WindowText::CannotRead);
    for (const CheckProblem& problem : status.problems) {
        const bool ownWords = !settings && problem.file == tool_.spliced.file && problem.line == 0;
        text += "\n    " + (ownWords ? describe({settings.why.fault, problem.file, 0, faultText(settings.why.fault, settings.why.detail)})
                                      : formatProblem(problem));
    }
    // Closing the program that holds it is all it takes: the window reads the files again before
    // it installs.
    if (!settings && settings.why.fault == Fault::Locked)
        text += "\n\n" + texts_(WindowText::Locked, {{"file", tool_.spliced.file}, {"button", tool_.window.buttonLabel}});
    else
        text += "\n\n" + texts_(WindowText::CannotReadAdvice);
    box(text, MB_ICONWARNING);
}

}  // namespace changer::toolwindow

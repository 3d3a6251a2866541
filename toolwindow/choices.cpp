// The choice in each group: from what the files hold when the window starts and after a restore,
// or from a click, with the note beside the group.
#include "toolwindow_class.h"

#include "widetext.h"

namespace changer::toolwindow {

void ToolWindow::readHeld() {
    const std::vector<Held> held = heldOptions(tool_);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].held = held[g];
        choose(g, held[g].kind == Held::Option ? held[g].value : 0);
        updateNote(g);
    }
}

void ToolWindow::updateNote(std::size_t g) { SetWindowTextW(groups_[g].note, wide(heldNote(groups_[g].held)).c_str()); }

void ToolWindow::choose(std::size_t g, int value) {
    GroupControls& group = groups_[g];
    group.chosen = value;
    for (std::size_t o = 0; o < group.radios.size(); ++o) {
        const bool on = static_cast<int>(o + 1) == value;
        SendMessageW(group.radios[o], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        // Tab comes to the chosen option, or to the first while none is.
        const LONG_PTR style = GetWindowLongPtrW(group.radios[o], GWL_STYLE);
        const bool stop = value == 0 ? o == 0 : on;
        SetWindowLongPtrW(group.radios[o], GWL_STYLE, stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        // Painted whole once the choice is made: the button draws its focus rectangle by
        // turning pixels over, and the check mark's redraw can turn it off again (Wine, after
        // the arrow keys and access keys).
        InvalidateRect(group.radios[o], nullptr, TRUE);
    }
    showPicture(g, value);
}

}  // namespace changer::toolwindow

// Making the window's controls: the scrolled area of groups and the title once the frame is
// there, the buttons once it shows, then each group's box, options, note and picture panel.
#include "toolwindow_class.h"

#include "controlids.h"
#include "dpi.h"
#include "mnemonics.h"
#include "widetext.h"

namespace changer::toolwindow {

HWND ToolWindow::child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, const Rect& r) {
    HWND control = CreateWindowExW(0, cls, wide(text).c_str(), style | WS_CHILD | WS_VISIBLE, r.x - scrollX_,
                                   r.y - scrollY_, r.width, r.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (!control) createFailure_ = "The control \"" + text + "\" could not be created" + errorCode() + ".";
    else SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(currentFont()), FALSE);
    return control;
}

void ToolWindow::keyLabels() {
    // Every label with an access key of its own, in the order Tab visits them.
    std::vector<std::string> labels;
    for (const Group& group : tool_.groups) {
        labels.push_back(group.label);
        for (const Option& option : group.options) labels.push_back(option.label);
    }
    labels.push_back(tool_.window.buttonLabel);
    labels.push_back(texts_(WindowText::Undo));
    labels.push_back(texts_(WindowText::Shipped));
    keyed_ = withMnemonics(labels);
}

bool ToolWindow::createButtons() {
    const std::size_t first = keyed_.size() - 3;
    const int ids[] = {kInstallId, kUndoId, kShippedId};
    for (std::size_t b = 0; b < 3; ++b) {
        // BS_NOTIFY tells of the focus, which makes a button the one Enter presses (keyboard).
        const DWORD style = (b == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON) | WS_TABSTOP | BS_MULTILINE | BS_NOTIFY;
        HWND parent = b == 0 && layout_.installInContent ? view_ : hwnd_;
        if (!(buttons_[b] = child(parent, L"BUTTON", keyed_[first + b], style, ids[b], {0, 0, 0, 0}))) return false;
    }
    return true;
}

// A group's controls at their places, in the order Tab and the arrow keys go through them.
bool ToolWindow::createGroup(std::size_t g) {
    const Group& group = tool_.groups[g];
    GroupControls& controls = groups_[g];
    const GroupLayout& l = layout_.groups[g];
    std::size_t next = 0;
    for (std::size_t earlier = 0; earlier < g; ++earlier) next += 1 + tool_.groups[earlier].options.size();
    if (!(controls.box = child(view_, L"BUTTON", keyed_[next++], BS_GROUPBOX | WS_GROUP, boxId(g), l.box))) return false;
    for (std::size_t o = 0; o < group.options.size(); ++o) {
        // WS_GROUP on the first keeps the arrow keys inside the group; BS_NOTIFY tells of focus.
        const DWORD style = BS_AUTORADIOBUTTON | BS_MULTILINE | BS_NOTIFY | (o == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND radio = child(view_, L"BUTTON", keyed_[next++], style, radioId(g, o), l.radios[o]);
        if (!radio) return false;
        controls.radios.push_back(radio);
    }
    if (!(controls.note = child(view_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | WS_GROUP, noteId(g), l.note))) return false;
    controls.pictureName = wide(group.placeholder);
    return (controls.panel = child(view_, L"STATIC", texts_(WindowText::Picture, {{"group", group.label}}), SS_OWNERDRAW,
                                   panelId(g), l.panel)) != nullptr;
}

HFONT ToolWindow::currentFont() const {
    return font_ ? font_.handle() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The window's layout in the frame, which it then shows; the controls follow (run).
bool ToolWindow::attach(HWND hwnd) {
    hwnd_ = hwnd;
    dpi_ = dpiApi().dpiOf(hwnd);
    // Not clipping its children: the group boxes are see-through, and the area paints inside them.
    // Hidden until the groups in sight are in it (run).
    view_ = CreateWindowExW(WS_EX_CONTROLPARENT, kViewClass, wide(tool_.window.title).c_str(),
                            WS_CHILD, 0, 0, 0, 0, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewId)), instance_, nullptr);
    if (!view_) {
        createFailure_ = "The area of the groups could not be created" + errorCode() + ".";
        return false;
    }
    keyLabels();
    const std::string title = tool_.version ? texts_(WindowText::TitleVersion, {{"title", tool_.window.title}, {"version", tool_.version}})
                                            : std::string(tool_.window.title);
    if (!SetWindowTextW(hwnd, wide(title).c_str())) {
        createFailure_ = "The window's title could not be set" + errorCode() + ".";
        return false;
    }
    // The focus and the access keys show from the start, not only once a key is pressed.
    SendMessageW(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    // Sized and shown in one step: each step is a round trip to the window system.
    layOutAll(Frame::FitAndShow);
    return true;
}

// On a failure the window says why and closes.
bool ToolWindow::createGroupsUpTo(std::size_t end) {
    for (; created_ < end; ++created_) {
        if (createGroup(created_)) {
            // Made unchecked, Tab's stop on the first option; then what the group holds.
            showChoice(created_);
            updateNote(created_);
            // Until the files are read (takeHeld) the panel says which picture it waits for.
            if (filesRead_) showPicture(created_, groups_[created_].chosen);
            continue;
        }
        box(createFailure_, MB_ICONERROR);
        DestroyWindow(hwnd_);
        return false;
    }
    return true;
}

}  // namespace changer::toolwindow

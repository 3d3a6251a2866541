// The ToolWindow behind the window a tool file makes, shared by the files that implement it by
// job: making and placing the controls, scrolling, the keyboard, the choices and their pictures,
// the commands, and the window procedures that hand each message to one of its handlers.
#pragma once

#include "com.h"
#include "controlids.h"
#include "held.h"
#include "layout.h"
#include "pictures.h"
#include "restore.h"
#include "startreading.h"
#include "tooltable.h"
#include "toolwindow.h"
#include "win32gdi.h"
#include "windowtexts.h"

#include <windows.h>

#include <string>
#include <vector>

namespace changer::toolwindow {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The last error, as the boxes that say what failed add it.
inline std::string errorCode() { return " (error " + std::to_string(GetLastError()) + ")"; }

// What the window found before a command's box: an install that did not finish, put back, and
// blocks that changed since it read the files; the box says it first.
struct Found {
    std::string putBack, changed;
    std::string text() const { return putBack + changed; }
};

// A command as its failure box words it: the box's first line, the button pressed again.
struct CommandWords {
    std::string heading, button;
};

struct GroupControls {
    HWND box = nullptr, note = nullptr, panel = nullptr;
    std::vector<HWND> radios;
    Held held;
    int chosen = 0;     // the option (from 1) chosen; 0 while none is
    int checked = 0;    // the option its radio buttons show checked, and Tab's stop follows
    int shown = -1;     // the option whose picture the panel shows; 0 the placeholder
    Picture picture;
    std::wstring pictureName;
    std::wstring description;  // of the option shown, at the panel's foot
    int footer = 0;            // the height it takes there
};

class ToolWindow {
public:
    ToolWindow(HINSTANCE instance, const Tool& tool, std::vector<Size> placeholders, EarlyLayout early)
        : instance_(instance), tool_(tool), groups_(tool.groups.size()), pictureSizes_(std::move(placeholders)),
          early_(std::move(early)), texts_(tool, playerLanguages()), defaultId_(kInstallId) {}

    int run(HWND frame);

    // ---- The main window's messages --------------------------------------------------------
    void onSize(int width, int height);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void onCommand(int id, int code, HWND control);
    void onNextControl(WPARAM wParam, LPARAM lParam);
    std::vector<HWND> tabStops() const;
    // DM_GETDEFID's answer: the button Enter presses.
    LRESULT onGetDefaultId() const;
    // False when the window leaves the activation to DefWindowProc.
    bool onActivate(bool active);

    // ---- The scrolled area's ---------------------------------------------------------------
    void onScroll(int bar, int request);
    void onWheel(int delta);
    void onViewSize();
    void onDrawItem(const DRAWITEMSTRUCT& item);

    // ---- Both's -----------------------------------------------------------------------------
    // WM_SETCURSOR: true once the window has set the wait cursor, while it loads (showBusy).
    bool onSetCursor() const;

private:
    bool attach(HWND hwnd);
    void keyLabels();
    bool createButtons();
    bool createGroup(std::size_t group);
    // Makes the groups before `end` that are not made yet, each showing its choice, note and
    // picture as soon as it is there.
    bool createGroupsUpTo(std::size_t end);
    // Before the window takes `msg`: makes the groups it may reach that are not made yet (the
    // window makes the others while it waits for the player).
    bool makeGroupsFor(const MSG& msg);
    HFONT currentFont() const;
    HWND child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, const Rect& r);
    // What layOutAll does with the window itself: leave it, or size it to the layout and show it.
    enum class Frame { Keep, FitAndShow };
    void layOutAll(Frame frame);
    Size outerSize() const;
    void place(HWND control, const Rect& r, bool inView);
    void placeButtons(int width, int height);
    void placeButtons();
    void makeDefault(int id);
    // The window is ready: the pointer over it is the arrow again.
    void endBusy();
    void choose(std::size_t group, int value);
    // The group's radio buttons brought to its choice: only those whose check or stop changes.
    void showChoice(std::size_t group);
    void showPicture(std::size_t group, int value);
    // The height `text` takes at the foot of the group's panel, wrapped: at most half of it.
    void describeOption(std::size_t group, int value);
    int footerHeight(std::size_t group, const std::wstring& text) const;
    void updateNote(std::size_t group);
    // What the files hold: every group takes it (at the start, after a restore); `status`, where
    // given, gets the status it was read from.
    void readHeld(StatusReport* status = nullptr);
    void takeHeld(const std::vector<Held>& held);
    // At the start: what `read` found, with the pictures it read at `dpi`, and the earlier choices.
    void takeStart(StartReading& read, UINT dpi);
    // At the start: what of the files could not be read, and what to do about it.
    void sayWhatCannotBeRead(const StatusReport& status);
    // What the files hold now, which each group the player left as its block held takes; the
    // words for the blocks that changed since the window read them ("" when none did).
    std::string readAgain();
    // Whether the player chose in the group something other than what its block holds.
    bool playerChose(std::size_t group) const;
    // The player's choice in each group, 0 where the group is left as its block holds.
    std::vector<int> playersChoices() const;
    void ensureVisible(const Rect& r);

    void install();
    void restoreFrom(RestoreFrom from);
    int box(const std::string& text, UINT flags);
    // Says so, and false, outside the add-on's folder.
    bool here();
    // The failure box, after what the window found first; `dryRun`: the report is a dry run's,
    // which wrote nothing.
    void sayFailed(const Found& found, const InstallReport& report, const CommandWords& command, bool dryRun);
    // At the start: whether an install has not finished in the folder, in words.
    void sayIfInterrupted();
    // What every install and restore does first, as changer does: under the folder's lock, put
    // back what an interrupted install left; `found` gets the words for what was put back. False,
    // having said why, when it cannot be.
    bool finishInterrupted(Found& found, const CommandWords& command);
    // Greys the restore buttons while there is nothing to put back.
    void updateRestoreButtons();
    // The focus on the first group's choice (its first option while none is).
    void focusFirstGroup();

    HINSTANCE instance_;
    const Tool& tool_;
    HWND hwnd_ = nullptr, view_ = nullptr;
    HWND buttons_[3] = {};
    std::vector<GroupControls> groups_;
    UINT dpi_ = 96;
    GdiObject<HFONT> font_;
    WindowLayout layout_;
    int scrollX_ = 0, scrollY_ = 0;
    ComApartment apartment_;  // ends after pictures_, whose decoders need it
    PictureReader pictures_;
    std::vector<Size> pictureSizes_;
    EarlyLayout early_;
    WindowTexts texts_;  // the window's own words, in the player's language
    std::string createFailure_;
    std::vector<std::string> keyed_;  // the labels with their access keys, groups then buttons
    std::size_t created_ = 0;          // groups whose controls exist, from the first
    int defaultId_;                    // the button Enter presses
    HWND lastFocus_ = nullptr;         // the control that had the focus when the window was left
    bool busy_ = false;                // loading: the pointer over the window is the wait cursor
    bool filesRead_ = false;           // the groups show what the files hold
};

}  // namespace changer::toolwindow

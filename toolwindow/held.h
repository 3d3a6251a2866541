// What each group's block holds now, as `changer status` reads it: the window starts from it, and
// reads it again before each install and restore.
#pragma once

#include "tooltable.h"
#include "windowtexts.h"

#include <vector>

namespace changer {
struct StatusReport;
}

namespace changer::toolwindow {

struct Held {
    enum Kind { Option, ChangedByHand, NoOption, Unreadable } kind = NoOption;
    int value = 0;  // the option (from 1) when kind is Option
    // The option it holds, 0 for none: what the window chooses for a group the player left.
    int option() const { return kind == Option ? value : 0; }
};
inline bool operator==(const Held& a, const Held& b) { return a.kind == b.kind && a.value == b.value; }
inline bool operator!=(const Held& a, const Held& b) { return !(a == b); }

// One per group, in group order. ChangedByHand: the blocks equal no option after an install;
// NoOption: before any install (as shipped), or there is no such block (no settings file, no
// marker); Unreadable: the settings file is there but cannot be read (another program holds
// it, the rights).
// `status`, where given, gets the status they were read from.
std::vector<Held> heldOptions(const Tool& tool, StatusReport* status = nullptr);

// The note beside a group, in the window's words for a block that holds no option ("changed by
// hand", "no option", "cannot be read"), or "" when its block holds an option; the layout makes
// room for each.
inline std::string heldNote(const Held& held, const WindowTexts& texts = WindowTexts()) {
    switch (held.kind) {
    case Held::ChangedByHand: return texts(WindowText::ChangedByHand);
    case Held::NoOption: return texts(WindowText::NoOption);
    case Held::Unreadable: return texts(WindowText::Unreadable);
    case Held::Option: break;
    }
    return "";
}

}  // namespace changer::toolwindow

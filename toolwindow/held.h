// What each group's block holds now, as `changer status` reads it: the window starts from it, and
// reads it again before each install and restore.
#pragma once

#include "tooltable.h"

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

// The window's words for a block that holds no option, beside its group and in the install's
// preview; the layout makes room for them.
constexpr const char* kChangedByHand = "changed by hand";
constexpr const char* kNoOption = "no option";
constexpr const char* kUnreadable = "cannot be read";

// The note beside a group: one of the words above, or "" when its block holds an option.
constexpr const char* heldNote(const Held& held) {
    switch (held.kind) {
    case Held::ChangedByHand: return kChangedByHand;
    case Held::NoOption: return kNoOption;
    case Held::Unreadable: return kUnreadable;
    case Held::Option: break;
    }
    return "";
}

}  // namespace changer::toolwindow

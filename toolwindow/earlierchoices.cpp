#include "earlierchoices.h"

#include "reinstall.h"

namespace changer::toolwindow {

namespace {

// What a block holds now, after "its block". One that holds no option after a change from
// outside may be the update's as well as an edit: the words say neither.
std::string holdsNow(const Group& group, const Held& held) {
    if (held.kind != Held::Option) return "holds no option now";
    return "holds " + std::string(group.options[static_cast<std::size_t>(held.value - 1)].label) + " now";
}

}  // namespace

EarlierChoices earlierChoices(const Tool& tool, const StatusReport& status, const std::vector<Held>& held) {
    EarlierChoices earlier;
    earlier.choices.assign(tool.groups.size(), 0);
    // The tool's rows come first, one per group; an unchanged folder holds what was installed.
    bool changed = false;
    std::vector<std::string> keys;
    for (std::size_t g = 0; g < tool.groups.size() && g < status.rows.size(); ++g) {
        changed = changed || status.rows[g].changedOutside;
        keys.push_back(status.rows[g].lastInstalled);
    }
    if (!changed) return earlier;
    // The options found as changer reinstall finds them.
    const Reinstall again = reinstallChoices(tool, keys);
    std::string chosen, gone;
    for (std::size_t g = 0; g < tool.groups.size() && g < keys.size() && g < held.size(); ++g) {
        const Group& group = tool.groups[g];
        const int value = again.choices[g];
        if (keys[g].empty() || held[g].kind == Held::Unreadable) continue;
        if (value == 0) {
            gone += "\n    " + std::string(group.label) + ": " + keys[g];
            continue;
        }
        if (held[g].kind == Held::Option && held[g].value == value) continue;
        earlier.choices[g] = value;
        chosen += "\n    " + std::string(group.label) + ": " + group.options[static_cast<std::size_t>(value - 1)].label +
                  " (its block " + holdsNow(group, held[g]) + ")";
    }
    if (chosen.empty() && gone.empty()) return earlier;
    earlier.text = "The add-on's files changed since the last install (the add-on was updated, or a file edited).";
    if (!chosen.empty()) earlier.text += "\n\nYour earlier choices are chosen again:" + chosen;
    if (!gone.empty())
        earlier.text += "\n\nNo longer an option, so these groups start from what their blocks hold:" + gone;
    if (!chosen.empty())
        earlier.text += "\n\nNothing is written until you press \"" + std::string(tool.window.buttonLabel) +
                        "\" and agree to what it shows.";
    return earlier;
}

}  // namespace changer::toolwindow

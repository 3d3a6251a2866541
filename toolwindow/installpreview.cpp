#include "installpreview.h"

#include "advice.h"

namespace changer::toolwindow {

namespace {

// What a block holds, in the window's words.
std::string heldText(const Group& group, const Held& held) {
    return held.kind == Held::Option ? group.options[static_cast<std::size_t>(held.value - 1)].label : heldNote(held);
}

}  // namespace

std::string installPreviewText(const Tool& tool, const std::vector<Held>& held, const std::vector<int>& choices,
                               const InstallReport& dryRun) {
    std::string changes;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        if (held[g].kind == Held::Option && held[g].value == choices[g]) continue;
        const std::string before = heldText(tool.groups[g], held[g]);
        // Words, not an arrow: the box's font may have no glyph for one (Wine's has none).
        changes += std::string("\n    ") + tool.groups[g].label + ": from " + before + " to " +
                   tool.groups[g].options[choices[g] - 1].label;
    }
    std::string text = changes.empty() ? "No group changes its option." : "These groups change:" + changes;
    text += "\n\nThese files are written:";
    for (const std::string& file : dryRun.written) text += "\n    " + file;
    // A line added or removed by hand shifts what the install's fixed-length blocks take.
    std::string edits;
    for (const std::string& edit : dryRun.handEdits)
        if (!edit.empty()) edits += "\n    " + edit;
    if (!edits.empty()) text += "\n\nChanged by hand:" + edits;
    return text + notesText(dryRun) + "\n\nInstall now?";
}

std::string changedFilesText(const Tool& tool, const std::vector<Held>& before, const std::vector<Held>& now,
                             const std::vector<int>& players) {
    std::string lines;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        if (before[g] == now[g]) continue;
        const Group& group = tool.groups[g];
        lines += std::string("\n    ") + group.label + ": now " + heldText(group, now[g]) + " (was " +
                 heldText(group, before[g]) + ")";
        if (players[g] > 0) lines += "; your choice stays: " + std::string(group.options[players[g] - 1].label);
    }
    if (lines.empty()) return "";
    return "The files changed since the window read them (another program installed, or they were edited); the "
           "window now shows what they hold:" +
           lines + "\n\n";
}

}  // namespace changer::toolwindow

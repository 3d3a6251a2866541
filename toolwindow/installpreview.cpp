#include "installpreview.h"

#include "advice.h"

namespace changer::toolwindow {

namespace {

// What a block holds, in the window's words.
std::string heldText(const Group& group, const Held& held, const WindowTexts& texts) {
    return held.kind == Held::Option ? group.options[static_cast<std::size_t>(held.value - 1)].label : heldNote(held, texts);
}

}  // namespace

std::string installPreviewText(const Tool& tool, const std::vector<Held>& held, const std::vector<int>& choices,
                               const InstallReport& dryRun, const WindowTexts& texts) {
    std::string changes;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        if (held[g].kind == Held::Option && held[g].value == choices[g]) continue;
        // Words, not an arrow: the box's font may have no glyph for one (Wine's has none).
        changes += "\n    " + texts(WindowText::Change, {{"group", tool.groups[g].label},
                                                         {"before", heldText(tool.groups[g], held[g], texts)},
                                                         {"after", tool.groups[g].options[choices[g] - 1].label}});
    }
    std::string text = changes.empty() ? texts(WindowText::NoChange) : texts(WindowText::Changes) + changes;
    text += "\n\n" + texts(WindowText::Written);
    for (const std::string& file : dryRun.written) text += "\n    " + file;
    // A line added or removed by hand shifts what the install's fixed-length blocks take.
    std::string edits;
    for (const std::string& edit : dryRun.handEdits)
        if (!edit.empty()) edits += "\n    " + edit;
    if (!edits.empty()) text += "\n\n" + texts(WindowText::ByHand) + edits;
    return text + notesText(dryRun) + "\n\n" + texts(WindowText::InstallNow);
}

std::string changedFilesText(const Tool& tool, const std::vector<Held>& before, const std::vector<Held>& now,
                             const std::vector<int>& players, const WindowTexts& texts) {
    std::string lines;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        if (before[g] == now[g]) continue;
        const Group& group = tool.groups[g];
        lines += "\n    " + texts(WindowText::NowWas, {{"group", group.label},
                                                       {"now", heldText(group, now[g], texts)},
                                                       {"before", heldText(group, before[g], texts)}});
        if (players[g] > 0) lines += texts(WindowText::ChoiceStays, {{"option", group.options[players[g] - 1].label}});
    }
    if (lines.empty()) return "";
    return texts(WindowText::FilesChanged) + lines + "\n\n";
}

}  // namespace changer::toolwindow

#include "installpreview.h"

#include "advice.h"

namespace changer::toolwindow {

std::string installPreviewText(const Tool& tool, const std::vector<Held>& held, const std::vector<int>& felni,
                               const InstallReport& dryRun) {
    std::string changes;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        if (held[g].kind == Held::Option && held[g].value == felni[g]) continue;
        const std::string before = held[g].kind == Held::Option ? tool.groups[g].options[held[g].value - 1].label
                                                                : heldNote(held[g]);
        changes += std::string("\n    ") + tool.groups[g].label + ": " + before + " \u2192 " +
                   tool.groups[g].options[felni[g] - 1].label;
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

}  // namespace changer::toolwindow

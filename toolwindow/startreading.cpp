#include "startreading.h"

#include "com.h"

namespace changer::toolwindow {

StartReading readAtStart(const Tool& tool, const std::vector<Rect>& panels, UINT dpi, std::size_t pictures) {
    StartReading r;
    r.held = heldOptions(tool, &r.status);
    r.earlier = earlierChoices(tool, r.status, r.held);
    ComApartment com;  // the thread's own, ended after its decoders
    if (!com.start()) return r;
    PictureReader reader;
    for (std::size_t g = 0; g < tool.groups.size() && g < panels.size() && g < pictures; ++g)
        r.pictures.push_back(pictureFor(reader, tool.groups[g], r.startsWith(g), panels[g], dpi));
    return r;
}

std::size_t groupsInSight(const WindowLayout& layout) {
    // Groups a tool file places may be in sight after ones that are not: the last in sight counts.
    std::size_t end = 0;
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        const Rect& box = layout.groups[g].box;
        if (box.y < layout.view.height && box.x < layout.view.width) end = g + 1;
    }
    return end;
}

std::vector<Rect> panelsOf(const WindowLayout& layout) {
    std::vector<Rect> panels;
    for (const GroupLayout& g : layout.groups) panels.push_back(g.panel);
    return panels;
}

}  // namespace changer::toolwindow

// Each group's picture panel: the picture of the option chosen or in focus, or the placeholder,
// drawn by the window; where there is none, its name and why.
#include "toolwindow_class.h"

#include "guard.h"
#include "widetext.h"

namespace changer::toolwindow {

const char* picturePath(const Group& group, int value) {
    return value == 0 ? group.placeholder : group.options[static_cast<std::size_t>(value - 1)].preview;
}

Picture pictureFor(PictureReader& reader, const Group& group, int value, const Rect& panel, UINT dpi) {
    const char* path = picturePath(group, value);
    if (!readsInsideFolder(path)) {
        Picture picture;
        picture.problem = L"leads out of the add-on's folder: not shown";
        return picture;
    }
    return reader.load(wide(path), {panel.width, panel.height}, static_cast<int>(dpi));
}

void ToolWindow::showPicture(std::size_t g, int value) {
    GroupControls& group = groups_[g];
    // A group not made yet shows its picture once it is.
    if (!group.panel || group.shown == value || g >= layout_.groups.size()) return;
    group.shown = value;
    group.pictureName = wide(picturePath(tool_.groups[g], value));
    group.picture = pictureFor(pictures_, tool_.groups[g], value, layout_.groups[g].panel, dpi_);
    InvalidateRect(group.panel, nullptr, TRUE);
}

void ToolWindow::onDrawItem(const DRAWITEMSTRUCT& item) {
    for (const GroupControls& group : groups_) {
        if (item.hwndItem != group.panel) continue;
        const RECT& r = item.rcItem;
        FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (group.picture.bitmap) {
            MemoryDC memory(item.hDC);
            if (!memory) return;
            Selection selected(memory.handle(), group.picture.bitmap.handle());
            if (!selected) return;
            const Size s = group.picture.size;
            const int x = r.left + (r.right - r.left - s.width) / 2, y = r.top + (r.bottom - r.top - s.height) / 2;
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            GdiAlphaBlend(item.hDC, x, y, s.width, s.height, memory.handle(), 0, 0, s.width, s.height, blend);
        } else {
            // Its name and why, where the picture would be.
            const std::wstring text = group.pictureName + L"\n" + group.picture.problem;
            RECT inner = r;
            InflateRect(&inner, -MulDiv(4, dpi_, 96), -MulDiv(4, dpi_, 96));
            SetBkMode(item.hDC, TRANSPARENT);
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
            const HGDIOBJ previous = SelectObject(item.hDC, font_ ? font_.handle() : GetStockObject(DEFAULT_GUI_FONT));
            DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &inner,
                      DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
            if (previous) SelectObject(item.hDC, previous);
            FrameRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        return;
    }
}

std::vector<Size> placeholderSizes(const Tool& tool) {
    std::vector<Size> sizes;
    for (const Group& group : tool.groups)
        sizes.push_back(readsInsideFolder(group.placeholder) ? PictureReader::size(wide(group.placeholder)) : Size{0, 0});
    return sizes;
}

}  // namespace changer::toolwindow

// Each group's picture panel: the picture of the option chosen or in focus, or the placeholder,
// drawn by the window; where there is none, its name and why.
#include "toolwindow_class.h"

#include "guard.h"
#include "widetext.h"

#include <algorithm>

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
    describeOption(g, value);
    Rect room = layout_.groups[g].panel;
    room.height -= group.footer;
    group.pictureName = wide(picturePath(tool_.groups[g], value));
    group.picture = pictureFor(pictures_, tool_.groups[g], value, room, dpi_);
    InvalidateRect(group.panel, nullptr, TRUE);
}

void ToolWindow::describeOption(std::size_t g, int value) {
    // The option's description under its picture, which is scaled into the room above it.
    GroupControls& group = groups_[g];
    const char* description = value == 0 ? nullptr : tool_.groups[g].options[static_cast<std::size_t>(value - 1)].description;
    group.description = description ? wide(description) : std::wstring();
    group.footer = footerHeight(g, group.description);
}

int ToolWindow::footerHeight(std::size_t g, const std::wstring& text) const {
    if (text.empty()) return 0;
    const Rect& panel = layout_.groups[g].panel;
    const int margin = MulDiv(4, static_cast<int>(dpi_), 96);
    RECT r{0, 0, std::max(1, panel.width - 2 * margin), 0};
    const HDC dc = GetDC(groups_[g].panel);
    if (!dc) return panel.height / 4;
    const HGDIOBJ previous = SelectObject(dc, currentFont());
    const int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                                 DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(groups_[g].panel, dc);
    return std::min(panel.height / 2, height + 2 * margin);
}

void ToolWindow::onDrawItem(const DRAWITEMSTRUCT& item) {
    for (const GroupControls& group : groups_) {
        if (item.hwndItem != group.panel) continue;
        RECT r = item.rcItem;
        FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (group.footer > 0) {
            RECT foot = r;
            foot.top = r.bottom - group.footer;
            r.bottom = foot.top;
            InflateRect(&foot, -MulDiv(4, dpi_, 96), -MulDiv(4, dpi_, 96));
            SetBkMode(item.hDC, TRANSPARENT);
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
            const HGDIOBJ previous = SelectObject(item.hDC, currentFont());
            DrawTextW(item.hDC, group.description.c_str(), static_cast<int>(group.description.size()), &foot,
                      DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (previous) SelectObject(item.hDC, previous);
        }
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

// Pictures for the panels, through the Windows Imaging Component: BMP, PNG and JPEG, decoded
// straight to the size they are shown at, so a large file takes no more memory than its panel.
#pragma once

#include "layout.h"
#include "tooltable.h"
#include "win32gdi.h"

#include <windows.h>

#include <memory>
#include <string>

namespace changer::toolwindow {

struct Picture {
    GdiObject<HBITMAP> bitmap;  // 32-bit, premultiplied; empty when the file could not be read
    Size size{0, 0};            // of the bitmap
    std::wstring problem;       // why not, when it is empty
};

class PictureReader {
public:
    PictureReader();  // COM must be initialised on this thread before load()
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The picture's own size from its header, with no decoder loaded; {0, 0} when it tells none.
    static Size size(const std::wstring& path);
    // The picture at `dpi` (its own pixels are at 96), scaled down further to fit `box` with
    // its proportions where it must.
    Picture load(const std::wstring& path, Size box, int dpi);

private:
    struct Factory;
    std::unique_ptr<Factory> factory_;  // made on first use: loading the decoders takes a while
};

// The picture a group shows for `value` (its placeholder for 0), and the path it is read from,
// for a panel of `panel`'s size at `dpi`; only pictures inside the add-on's folder are read.
Picture pictureFor(PictureReader& reader, const Group& group, int value, const Rect& panel, UINT dpi);
const char* picturePath(const Group& group, int value);

}  // namespace changer::toolwindow

/*
 * Finds why a picture cannot be shown by reading its file front to back and applying a check
 * chosen by its first bytes and the window. BMP data is judged at the end from the kept head and
 * the byte count; for the Generic window, PNG and JPEG data goes through a streaming checker as it
 * is read.
 */
#include "picture.h"

#include "addon.h"
#include "bitmap.h"
#include "jpeg.h"
#include "png.h"

#include <algorithm>
#include <optional>

namespace changer {

namespace {

enum class Format { Bmp, Png, Jpeg, Gif, Other };

// What the first bytes say the file is, whatever its name: the Imaging Component picks its
// decoder the same way.
Format formatOf(std::string_view head) {
    // substr() clamps to what is there, so a head shorter than a signature simply compares
    // unequal.
    if (head.substr(0, 2) == "BM") return Format::Bmp;
    if (head.substr(0, 4) == "\x89PNG") return Format::Png;
    if (head.substr(0, 2) == "\xFF\xD8") return Format::Jpeg;
    if (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a") return Format::Gif;
    return Format::Other;
}

const char* formatName(Format format) {
    switch (format) {
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Gif: return "GIF";
    default: return "BMP";
    }
}

constexpr std::size_t kSignatureBytes = 8;  // enough for formatOf()

std::string builtInProblem(std::string_view head, std::uint64_t size) {
    const Format format = formatOf(head);
    // An editor may have saved another format under the .bmp name: LoadImage takes none of them.
    if (format == Format::Png || format == Format::Jpeg || format == Format::Gif)
        return "is a " + std::string(formatName(format)) + " picture: save it as a 24-bit BMP";
    return bitmapProblem(head, size, true);
}

}  // namespace

std::string pictureProblem(std::string_view tablePath, PictureWindow window) {
    OpenFile file = openTableFile(tablePath);
    if (!file) return failureText(file.why);
    std::string head, pending;
    std::uint64_t size = 0;
    std::optional<Format> format;
    std::optional<PngCheck> png;
    std::optional<JpegCheck> jpeg;
    const auto feed = [&](std::string_view bytes) {
        if (png) png->feed(bytes);
        if (jpeg) jpeg->feed(bytes);
    };
    char buffer[64 * 1024];
    for (;;) {
        const std::ptrdiff_t n = file.source->read(buffer, sizeof buffer);
        if (n < 0) return failureText({Fault::NotReadable, file.source->errorText()});
        const std::string_view got(buffer, static_cast<std::size_t>(n));
        // Once head holds kBitmapHeadBytes the count is 0 and nothing more is added; size goes on
        // counting.
        head.append(got.substr(0, kBitmapHeadBytes - std::min(head.size(), kBitmapHeadBytes)));
        size += got.size();
        if (format) {
            feed(got);
        } else {
            pending.append(got);
            // The end of the file settles the format too, so *format is set for the switch below:
            // a 5-byte file leaves pending at 5, and the next read, with n at 0, decides on those
            // 5 bytes.
            if (pending.size() >= kSignatureBytes || n == 0) {
                format = formatOf(pending);
                if (window == PictureWindow::Generic && *format == Format::Png) png.emplace();
                if (window == PictureWindow::Generic && *format == Format::Jpeg) jpeg.emplace();
                // The checker exists only from here on, so it gets the held-back bytes first.
                feed(pending);
                pending.clear();
            }
        }
        if (n == 0) break;
    }
    // The checkers are made only for the Generic window: this return keeps the switch from using
    // an empty png or jpeg.
    if (window == PictureWindow::BuiltIn) return builtInProblem(head, size);
    switch (*format) {
    case Format::Bmp: return bitmapProblem(head, size, false);
    case Format::Png: return png->finish();
    case Format::Jpeg: return jpeg->finish();
    case Format::Gif: return "is a GIF picture: changerwindow shows BMP, PNG and JPEG pictures; save it as one of them";
    case Format::Other: break;
    }
    return "not a BMP, PNG or JPEG picture";
}

}  // namespace changer

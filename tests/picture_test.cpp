// Pictures as the windows see them: what changerwindow shows (a BMP, PNG or JPEG at any size,
// scaled into its panel) passes, what it cannot is named with why (the built-in windows' BMP
// alone, in check_test). On Windows every picture that passes is decoded by the Imaging
// Component, as changerwindow decodes it.
#include "picture.h"
#include "png.h"
#include "fixture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>
#endif

#include <functional>

namespace changer::picture_test {
namespace {

using testing_support::AddonFolder;
using testing_support::bitmapFile;

// Takes two digits at a time, so "ffd8" becomes the bytes FF D8. Testing p[0] before p[1] keeps
// the loop from reading past the end of the text; an odd last digit is dropped, and a pair that
// doesn't start with a hex digit makes stoi throw.
std::string fromHex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return bytes;
}

// Made with ImageMagick: 220 by 165, baseline, three components (quantisation tables 0, 1, 1).
const std::string kBaselineJpeg = fromHex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300140e0f120f0d14121012171514181e32211e1c1c1e3d2c2e24"
    "3249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e817cffdb0043011517171e1a1e"
    "3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c7c7c7c7c7c7c7cffc000110800a500dc03012200021101031101ffc4001500010100000000000000000000000000000004"
    "ffc40014100100000000000000000000000000000000ffc400160101010100000000000000000000000000000405ffc40014"
    "110100000000000000000000000000000000ffda000c03010002110311003f008804add00000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000007fffd9");
// 24 by 16, progressive.
const std::string kProgressiveJpeg = fromHex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300140e0f120f0d14121012171514181e32211e1c1c1e3d2c2e24"
    "3249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e817cffdb0043011517171e1a1e"
    "3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c7c7c7c7c7c7c7cffc20011080010001803012200021101031101ffc4001500010100000000000000000000000000000003"
    "ffc4001501010100000000000000000000000000000004ffda000c0301000210031000000198b2703fffc400141001000000"
    "00000000000000000000000020ffda00080101000105025fffc40014110100000000000000000000000000000010ffda0008"
    "010301013f013fffc40014110100000000000000000000000000000010ffda0008010201013f013fffc40014100100000000"
    "000000000000000000000020ffda0008010100063f025fffc40014100100000000000000000000000000000020ffda000801"
    "0100013f215fffda000c03010002000300000010f3cfffc40014110100000000000000000000000000000010ffda00080103"
    "01013f103fffc40014110100000000000000000000000000000010ffda0008010201013f103fffc400141001000000000000"
    "00000000000000000020ffda0008010100013f105fffd9");
// 2 bytes of start marker, 18 of the JFIF segment and two table segments of 69 come before it: 2 +
// 18 + 69 + 69 = 158. From here the coding type is at +1, the bits a sample at +4, the height at
// +5 and the first component's table number at +12, which the cases below overwrite.
constexpr std::size_t kFrameAt = 158;  // the baseline one's frame header (FF C0)

// Highest byte first, as PNG stores its numbers: 220 gives 00 00 00 DC. The casts keep the low 8
// bits of each shifted value.
std::string big32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the data alone, while the CRC covers type and data. A chunk is therefore 12
// bytes longer than its data, and an empty IEND is exactly 12.
std::string chunk(const std::string& type, const std::string& data) {
    return big32(static_cast<std::uint32_t>(data.size())) + type + data + big32(pngCrc(type + data));
}

// Zlib's stored blocks, which need no compressor: what a decoder inflates is `raw` itself.
std::string stored(const std::string& raw) {
    // Zlib's two header bytes; read as one number, 0x7801, they must divide by 31, and 30721 = 31
    // * 991 does.
    std::string out = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    // The Adler-32 checksum. `a` has to be updated before `b`, which adds the new `a`; the comma
    // keeps that order. For 39 zero bytes `a` stays 1 and `b` reaches 39.
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes, so the 109065 bytes of a 220 by 165 colour picture
    // take two, of 65535 and 43530. The test for 0 lets empty input still produce one block, as
    // the stream needs a last one.
    for (std::size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // 1 marks the last block, 0 one that others follow; the type bits stay 0, which means
        // stored.
        out += static_cast<char>(at + n == raw.size() ? 1 : 0);
        // The length and its complement, low byte first, unlike PNG's own numbers: 39 is written
        // 27 00 D8 FF.
        out += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(~n), static_cast<char>(~n >> 8)};
        out += raw.substr(at, n);
    }
    // The checksum closes the stream highest byte first, with `b` in the upper half; the shift
    // binds tighter than the or.
    return out + big32(b << 16 | a);
}

// The cases fill this by position, so the order of the fields matters: {4, 3, 4, 3, true} is 4 by
// 3, 4 bits deep, colour type 3, with a palette. Impossible shapes are allowed, since some cases
// need a PNG that must be refused.
struct PngShape {
    std::uint32_t width = 4, height = 3;
    int depth = 8, colourType = 2;  // 8-bit colour
    bool palette = false;
    // Goes in as it is, right after the header and ahead of any palette, so it has to be made of
    // complete chunks.
    std::string before = {};        // chunks before the image data
};

// A picture of zeroed rows (each with its filter byte), every chunk with its CRC.
std::string pngFile(const PngShape& shape = {}) {
    // Indexed by colour type, which must be 0 to 6; PNG doesn't define 1 and 5, so they have no
    // channels.
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t bits = static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.depth) *
                             static_cast<std::size_t>(channels[shape.colourType]);
    // A row is rounded up to whole bytes and gains its filter byte: 4 pixels of 4 bits are 16
    // bits, so 1 + 2 = 3 bytes, and three such rows make 9. Filter 0 means that the row is stored
    // unfiltered.
    const std::string raw(shape.height * (1 + (bits + 7) / 8), '\0');
    // The header's 13 bytes: width, height, depth, colour type, then zeros for compression, filter
    // and interlace.
    const std::string header = big32(shape.width) + big32(shape.height) + static_cast<char>(shape.depth) +
                               static_cast<char>(shape.colourType) + std::string(3, '\0');
    // The signature takes 8 bytes and the header chunk 25, so the next chunk starts at 33, the
    // offset that several expected messages name. The palette holds two colours of 3 bytes.
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + shape.before + (shape.palette ? chunk("PLTE", std::string(6, '\x40')) : "") +
           chunk("IDAT", stored(raw)) + chunk("IEND", "");
}

// Overwrites without changing the length, so the offsets after it stay valid. A zero byte has to
// come as std::string(1, '\0'), because a plain literal would end at it.
std::string with(std::string bytes, std::size_t at, const std::string& replacement) {
    return bytes.replace(at, replacement.size(), replacement);
}

struct Case {
    const char* name;
    // A function, so that a picture is built when its test runs and not while the table is being
    // set up.
    std::function<std::string()> bytes;
    // Compared as a whole with what pictureProblem returns, so a change of wording there has to be
    // made here too.
    std::string problem;  // empty: changerwindow shows it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The numbers in the messages follow from the layouts. A 220 by 165 BMP has rows of 660 bytes,
// which need no padding, so 660 * 165 = 108900 after 54 bytes of headers. In the default PNG the
// image data's chunk starts at 33 and its data at 41, so byte 45 lies within what the CRC covers.
// In the baseline JPEG the first table segment's marker is at 20, and a zero there leaves no
// marker to read.
const Case kCases[] = {
    // Any size: the window scales a picture down into its panel.
    {"BmpLargerThanAPanel", [] { return bitmapFile({220, 165}); }, ""},
    {"BmpOfEveryDepth", [] { return bitmapFile({5, 3, 8}); }, ""},
    {"BmpDamagedAsEver", [] { return bitmapFile({220, 165}).substr(0, 200); },
     "the pixel rows need 108900 bytes from offset 54, the file has 200"},
    {"PngLargerThanAPanel", [] { return pngFile({220, 165}); }, ""},
    {"PngGrey16Bits", [] { return pngFile({4, 3, 16, 0}); }, ""},
    {"PngPaletted", [] { return pngFile({4, 3, 4, 3, true}); }, ""},
    {"PngWithAlpha", [] { return pngFile({7, 2, 8, 6}); }, ""},
    // Decoders pass over a damaged chunk they can do without.
    {"PngAncillaryChunkWithABadCrc", [] { return pngFile({4, 3, 8, 2, false, "\0\0\0\1tEXtx\0\0\0\0"}); }, ""},
    {"PngNamedBmpIsAPng", [] { return pngFile(); }, ""},
    {"PngCutShort", [] { return pngFile().substr(0, 50); }, "the PNG ends at offset 50 inside its IDAT chunk: it is cut short"},
    {"PngWithoutItsEnd", [] { const std::string png = pngFile(); return png.substr(0, png.size() - 12); },
     "the PNG ends at offset " + std::to_string(pngFile().size() - 12) + " without its end chunk (IEND): it is cut short"},
    {"PngWithADamagedByte", [] { std::string png = pngFile(); png[45] ^= 1; return png; },
     "the PNG's IDAT chunk at offset 33 fails its CRC: the file is damaged"},
    {"PngSignatureDamaged", [] { return with(pngFile(), 4, "\r\r"); }, "not a PNG picture: its first 8 bytes are not PNG's signature"},
    {"PngWithoutAHeader", [] { return "\x89PNG\r\n\x1A\n" + chunk("IDAT", "x") + chunk("IEND", ""); },
     "the PNG's first chunk is IDAT, not its header IHDR"},
    {"PngOfWidthZero", [] { return pngFile({0, 3}); }, "PNG width 0, must be 1 to 2147483647"},
    {"PngDepthTheColoursDoNotHave", [] { return pngFile({4, 3, 4, 2}); },
     "the PNG has colour type 2 with 4 bits, which PNG does not define"},
    {"PngPaletteMissing", [] { return pngFile({4, 3, 8, 3}); },
     "the PNG's colours are a palette, but it has no palette (PLTE) before its image data"},
    {"PngUnknownCriticalChunk", [] { return pngFile({4, 3, 8, 2, false, chunk("ZZZZ", "")}); },
     "the PNG has a critical chunk ZZZZ at offset 33 that no decoder knows"},
    {"PngWithoutImageData", [] { return "\x89PNG\r\n\x1A\n" + pngFile().substr(8, 25) + chunk("IEND", ""); },
     "the PNG has no image data (IDAT)"},

    {"JpegBaselineLargerThanAPanel", [] { return kBaselineJpeg; }, ""},
    {"JpegProgressive", [] { return kProgressiveJpeg; }, ""},
    {"JpegCutShort", [] { return kBaselineJpeg.substr(0, 400); },
     "the JPEG ends at offset 400 without its end marker (FF D9): it is cut short"},
    {"JpegCutInItsHeaders", [] { return kBaselineJpeg.substr(0, 100); }, "the JPEG ends at offset 100 before its image data: it is cut short"},
    {"JpegLossless", [] { return with(kBaselineJpeg, kFrameAt + 1, "\xC3"); },
     "the JPEG is coded lossless (SOF3), which Windows' JPEG decoder does not read: save it as a baseline or progressive JPEG"},
    {"JpegArithmetic", [] { return with(kBaselineJpeg, kFrameAt + 1, "\xC9"); },
     "the JPEG is coded with arithmetic coding (SOF9), which Windows' JPEG decoder does not read: save it as a baseline or "
     "progressive JPEG"},
    {"Jpeg12Bits", [] { return with(kBaselineJpeg, kFrameAt + 4, "\x0C"); },
     "the JPEG has 12 bits a sample, which Windows' JPEG decoder does not read: save it with 8"},
    {"JpegHeightLeftForLater", [] { return with(kBaselineJpeg, kFrameAt + 5, std::string(2, '\0')); },
     "JPEG height 0 (given later, by a DNL marker), which Windows' JPEG decoder does not read"},
    {"JpegTableNotGiven", [] { return with(kBaselineJpeg, kFrameAt + 12, "\x02"); },
     "the JPEG's component 1 uses quantisation table 2, which the file does not give"},
    {"JpegSegmentsOutOfStep", [] { return with(kBaselineJpeg, 20, std::string(1, '\0')); },
     "the JPEG is damaged at offset 20: no marker starts there"},

    {"Gif", [] { return std::string("GIF89a") + std::string(40, '\0'); },
     "is a GIF picture: changerwindow shows BMP, PNG and JPEG pictures; save it as one of them"},
    {"Text", [] { return std::string("; no picture\r\n"); }, "not a BMP, PNG or JPEG picture"},
    {"Empty", [] { return std::string(); }, "not a BMP, PNG or JPEG picture"},
};

#ifdef _WIN32
// The picture's size as the Imaging Component decodes it, all its pixels read; 0 by 0 when it
// cannot.
std::pair<UINT, UINT> decoded(const std::wstring& file) {
    std::pair<UINT, UINT> size{0, 0};
    // Also succeeds when COM is already running on this thread in the same mode, and such a call
    // must be balanced as well; only a failed one must not be.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // All four start as null, so that the release loop can tell which objects were made when the
    // chain below stops early.
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    // The chain stops at its first failure, and a later step uses what an earlier one made, so the
    // order can't change. The converter turns whatever the file holds into 32 bits a pixel, which
    // lets the buffer be sized without knowing the format.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&size.first, &size.second)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        // 4 bytes a pixel, without padding: 220 by 165 needs 145200 bytes in rows of 880.
        std::vector<BYTE> pixels(static_cast<std::size_t>(size.first) * size.second * 4);
        // The size comes from the headers and could be right for a picture with broken data;
        // copying the pixels makes the decoder go through all of it. A null rectangle asks for the
        // whole picture.
        if (FAILED(converter->CopyPixels(nullptr, size.first * 4, static_cast<UINT>(pixels.size()), pixels.data()))) size = {0, 0};
    } else {
        // GetSize may have filled in the size before a later step failed, so it is set back to
        // mean failure.
        size = {0, 0};
    }
    // Released in the reverse of the order they are made in, and before COM is closed below.
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, factory})
        if (object) object->Release();
    if (SUCCEEDED(started)) CoUninitialize();
    return size;
}
#endif

class ChangerWindowPictures : public testing::TestWithParam<Case> {};

// Whatever its kind, the picture is stored as p.bmp, so the verdict has to come from the bytes and
// not from the extension.
TEST_P(ChangerWindowPictures, PassWhatTheWindowShowsAndSayWhyNotTheRest) {
    const Case& c = GetParam();
    AddonFolder folder;
    const std::string bytes = c.bytes();
    folder.write("pics\\p.bmp", bytes);
    EXPECT_EQ(pictureProblem("pics\\p.bmp", PictureWindow::Generic), c.problem);
#ifdef _WIN32
    if (c.problem.empty()) {
        // Guards against passing a picture that the system can't show: an empty problem must go
        // with a real decode, where 0 by 0 stands for failure.
        EXPECT_NE(decoded(testing_support::hostFile("pics\\p.bmp").wstring()), (std::pair<UINT, UINT>{0, 0}));
    }
#endif
}

// Uses the cases' names as test names, so they hold letters and digits only and must differ from
// one another.
INSTANTIATE_TEST_SUITE_P(Check, ChangerWindowPictures, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::picture_test

/*
 * Turns a picture file into a 32-bit bitmap scaled for its panel, or into words saying why it
 * could not. `size` looks only at the start of the file, while `load` makes the WIC factory on its
 * first call, chains frame, scaler and converter, and copies the result into a DIB section. Once a
 * WIC step fails, the steps after it are skipped and its code goes through `reason` into
 * `problem`.
 */
#include "pictures.h"

#include "com.h"
#include "picturesize.h"

#include <wincodec.h>

#include <utility>

namespace changer::toolwindow {

namespace {

std::wstring reason(HRESULT hr) {
    switch (hr) {
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND): return L"not found";
    case WINCODEC_ERR_COMPONENTNOTFOUND:
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT: return L"not a BMP, PNG or JPEG picture";
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_STREAMREAD: return L"damaged or cut short";
    default: break;
    }
    wchar_t* text = nullptr;
    // Windows allocates this text, hence the LocalFree. For a code it has no text for, n is 0 and
    // `text` stays null, which LocalFree accepts.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = n && text ? std::wstring(text, n) : L"cannot be read (error 0x";
    LocalFree(text);
    if (!n) {
        // Closes the bracket the fallback opened: 0x88980001 without a system text gives "cannot
        // be read (error 0x88980001)". The loop below then finds nothing to strip; it is for the
        // full stop and line end of system texts.
        wchar_t code[16];
        wsprintfW(code, L"%08X)", static_cast<unsigned>(hr));
        result += code;
    }
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L'.')) result.pop_back();
    return result;
}

}  // namespace

struct PictureReader::Factory {
    Com<IWICImagingFactory> wic;
    // The outcome of the single attempt to make `wic`. A failure is kept, so every later `frame`
    // returns it without touching the null factory.
    HRESULT made = E_FAIL;

    // The first frame of a file that is one.
    HRESULT frame(const std::wstring& path, Com<IWICBitmapFrameDecode>& out) {
        if (FAILED(made)) return made;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // Asked before WIC is, so that a missing file or folder reaches `reason` as a Win32 code
        // and reads "not found".
        if (attributes == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(GetLastError());
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
        Com<IWICBitmapDecoder> decoder;
        HRESULT hr = wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    decoder.out());
        if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, out.out());
        return hr;
    }
};

// Defined here, where Factory is complete: the unique_ptr's deleter needs that, and the header
// only declares it.
PictureReader::PictureReader() = default;
PictureReader::~PictureReader() = default;

Size PictureReader::size(const std::wstring& path) {
    // Shares everything, so that a program holding the file open for writing does not make this
    // open fail.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {0, 0};
    std::string head(64 * 1024, '\0');
    DWORD got = 0;
    // The type is tested first because ReadFile could wait endlessly on a pipe or console.
    const bool read = GetFileType(file) == FILE_TYPE_DISK && ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(file);
    if (!read) return {0, 0};
    // Cuts off the zeros beyond what was read, so the parser sees only the file's own bytes.
    head.resize(got);
    const PictureSize size = pictureSizeFromHeader(head);
    return {size.width, size.height};
}

Picture PictureReader::load(const std::wstring& path, Size box, int dpi) {
    Picture picture;
    if (!factory_) {
        factory_ = std::make_unique<Factory>();
        const auto create = Ole32::get().create;
        factory_->made = create ? create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                         reinterpret_cast<void**>(factory_->wic.out()))
                                : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    Com<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    HRESULT hr = factory_->frame(path, frame);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    // From 96 to `dpi`: 300 pixels at 144 become 450. After a failure both sides are still 0, and
    // `hr` keeps the earlier reason because the check below runs only on success.
    const Size atDpi{MulDiv(static_cast<int>(width), dpi, 96), MulDiv(static_cast<int>(height), dpi, 96)};
    const Size shown = fitPicture(atDpi, box, false);
    if (SUCCEEDED(hr) && (shown.width <= 0 || shown.height <= 0)) hr = WINCODEC_ERR_BADIMAGE;
    Com<IWICBitmapScaler> scaler;
    if (SUCCEEDED(hr)) hr = factory_->wic->CreateBitmapScaler(scaler.out());
    // Scaler and converter only get linked here; the pixels are drawn through them by CopyPixels.
    // Scaling comes first, so only the reduced picture is converted.
    if (SUCCEEDED(hr))
        hr = scaler->Initialize(frame.get(), static_cast<UINT>(shown.width), static_cast<UINT>(shown.height),
                                WICBitmapInterpolationModeFant);
    // The factory's converter rather than WICConvertBitmapSource, so that the program does not
    // load the decoders' library before the window shows.
    Com<IWICFormatConverter> converted;
    if (SUCCEEDED(hr)) hr = factory_->wic->CreateFormatConverter(converted.out());
    if (SUCCEEDED(hr))
        hr = converted->Initialize(scaler.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) {
        picture.problem = reason(hr);
        return picture;
    }

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shown.width;
    info.bmiHeader.biHeight = -shown.height;  // top row first, as WIC gives them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    GdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) {
        picture.problem = L"no memory to show it";
        return picture;
    }
    // Four bytes a pixel keep each row a multiple of four, so it matches the DIB's rows without
    // padding: 450 pixels take 1800 bytes.
    const UINT stride = static_cast<UINT>(shown.width) * 4;
    hr = converted->CopyPixels(nullptr, stride, stride * static_cast<UINT>(shown.height), static_cast<BYTE*>(bits));
    // Damage in the pixel data may show only now. The bitmap is moved into `picture` after this
    // check, so a picture with a problem has no bitmap and size {0, 0}.
    if (FAILED(hr)) {
        picture.problem = reason(hr);
        return picture;
    }
    picture.bitmap = std::move(bitmap);
    picture.size = shown;
    return picture;
}

}  // namespace changer::toolwindow

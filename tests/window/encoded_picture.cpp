/*
 * Encodes a picture of a single colour through WIC and writes it straight to a file. The objects
 * build on one another: the factory makes the stream and the encoder, the encoder writes to the
 * stream and makes the frame, and the frame takes the pixels. A failing call in that chain becomes
 * an exception in check.
 */
#include "encoded_picture.h"

#include "com.h"

#include <wincodec.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace window_test {

namespace {

using changer::toolwindow::Com;

void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string("encoding a picture: ") + what + " failed");
}

}  // namespace

void writeEncodedPicture(const std::filesystem::path& file, int width, int height, COLORREF colour, Encoding encoding) {
    // Kept for the end: CoUninitialize may only balance a successful start, and S_FALSE (already
    // initialised on this thread) counts as one.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block ends before CoUninitialize, so the wrappers are destroyed while COM is
        // still running.
        Com<IWICImagingFactory> factory;
        check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(factory.out())),
              "the factory");
        Com<IWICStream> stream;
        check(factory->CreateStream(stream.out()), "the stream");
        std::filesystem::create_directories(file.parent_path());
        check(stream->InitializeFromFilename(file.wstring().c_str(), GENERIC_WRITE), "opening the file");
        Com<IWICBitmapEncoder> encoder;
        check(factory->CreateEncoder(encoding == Encoding::Png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg,
                                     nullptr, encoder.out()),
              "the encoder");
        check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "starting the encoder");
        Com<IWICBitmapFrameEncode> frame;
        Com<IPropertyBag2> options;
        check(encoder->CreateNewFrame(frame.out(), options.out()), "the frame");
        check(frame->Initialize(options.get()), "starting the frame");
        check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "its size");
        // SetPixelFormat writes back the format the encoder will really take, so it has to be
        // compared again before BGR bytes are handed over.
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        check(frame->SetPixelFormat(&format), "its pixel format");
        if (format != GUID_WICPixelFormat24bppBGR) throw std::runtime_error("encoding a picture: no 24-bit BGR");
        // Three bytes a pixel and no padding between rows: a width of 160 gives 480.
        const UINT stride = static_cast<UINT>(width) * 3;
        std::vector<BYTE> pixels(stride * static_cast<UINT>(height));
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            pixels[i] = GetBValue(colour);
            pixels[i + 1] = GetGValue(colour);
            pixels[i + 2] = GetRValue(colour);
        }
        check(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(pixels.size()), pixels.data()),
              "its pixels");
        // The frame has to be committed before the encoder, which then finishes the file.
        check(frame->Commit(), "committing the frame");
        check(encoder->Commit(), "committing the file");
    }
    if (SUCCEEDED(started)) CoUninitialize();
}

}  // namespace window_test

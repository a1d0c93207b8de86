/*
 * Turns encoded bytes or a picture file into a Picture of 32-bit BGR pixels. Both entry points get
 * a factory, which also initialises COM on the calling thread, open a decoder through it and pass
 * that to Decode, which takes frame 0 at its own size. A failure seen by Check becomes a
 * PlatformError, and the smart pointers release their interfaces as it unwinds.
 */
#include "pictures/win32/WicPicture.h"

#include "platform/PlatformError.h"
#include "platform/win32/PathForms.h"

#include <objbase.h>
#include <utility>
#include <wincodec.h>

namespace quenz::win32 {

namespace {

constexpr char kInvalidStream[] = "Invalid stream format";

// Owns one COM reference; it moves but does not copy, so a reference is released once. out() does
// not release what is already held, so pass it only while p is null.
template <class T> struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com(Com&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    Com& operator=(const Com&) = delete;
    ~Com()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** out() { return &p; }
};

void Check(HRESULT result)
{
    if (FAILED(result))
        throw PlatformError(kInvalidStream);
}

Picture Decode(IWICBitmapDecoder* decoder)
{
    Com<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.out()));
    Com<IWICBitmapSource> converted;
    Check(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.p, converted.out()));
    UINT width = 0;
    UINT height = 0;
    Check(converted->GetSize(&width, &height));
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        throw PlatformError(kInvalidStream);
    Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.fullSize = {int(width), int(height)};
    picture.pixels.resize(std::size_t(width) * height);
    Check(converted->CopyPixels(nullptr, width * 4, UINT(picture.pixels.size() * 4),
                                reinterpret_cast<BYTE*>(picture.pixels.data())));
    return picture;
}

Com<IWICImagingFactory> Factory()
{
    // COM must be up on this thread before CoCreateInstance. The result bypasses Check because a
    // thread already in another apartment mode reports failure here, yet can still create the
    // factory.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Com<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_PPV_ARGS(factory.out())));
    return factory;
}

} // namespace

Picture DecodeWithWic(std::span<const std::byte> bytes)
{
    Com<IWICImagingFactory> factory = Factory();
    Com<IWICStream> stream;
    Check(factory->CreateStream(stream.out()));
    // The stream reads the caller's memory in place, so bytes must stay alive until Decode has
    // copied the pixels out.
    Check(stream->InitializeFromMemory(
        reinterpret_cast<BYTE*>(const_cast<std::byte*>(bytes.data())), DWORD(bytes.size())));
    Com<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                           decoder.out()));
    return Decode(decoder.p);
}

Picture DecodeFileWithWic(const std::filesystem::path& file)
{
    Com<IWICImagingFactory> factory = Factory();
    Com<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromFilename(SystemName(FullPathName(file)).c_str(), nullptr,
                                             GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                             decoder.out()));
    return Decode(decoder.p);
}

} // namespace quenz::win32

// QuenzPictureDecoder.exe: decodes one picture file with the Windows Imaging
// Component (a JPEG's region with libjpeg), in a process of its own that the window runs inside a
// job with limits, and writes back only the picture reduced to the size the window needs, or one
// region of it at full resolution with the file's samples, with the colour profile the file embeds.
// Usage:
//   QuenzPictureDecoder.exe FILE_HANDLE COVER_WIDTH COVER_HEIGHT
//   QuenzPictureDecoder.exe FILE_HANDLE region LEFT TOP WIDTH HEIGHT
// the handle inherited from the window, which opened the file.
#include "pictures/CoverSize.h"
#include "pictures/ProfileLimit.h"
#include "pictures/win32/DecoderReply.h"
#ifdef QUENZ_HAVE_JPEG
#include "pictures/win32/decoder/JpegRegion.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <objbase.h>
#include <vector>
#include <wincodec.h>
#include <windows.h>

namespace {

void Write(HANDLE out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1 << 20));
        if (!WriteFile(out, bytes, chunk, &written, nullptr) || written == 0)
            ExitProcess(3);
        bytes += written;
        size -= written;
    }
}

int Refuse(HANDLE out)
{
    const quenz::win32::DecoderHeader header{
        quenz::win32::kDecoderMagic, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    Write(out, &header, sizeof header);
    return 1;
}

std::vector<BYTE> ReadAll(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > (1LL << 30))
        return {};
    std::vector<BYTE> bytes(std::size_t(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // At offsets of its own: the window's handle shares its file pointer.
        OVERLAPPED at{};
        at.Offset = DWORD(done);
        at.OffsetHigh = DWORD(std::uint64_t(done) >> 32);
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(file, bytes.data() + done, chunk, &got, &at) || got == 0)
            return {};
        done += got;
    }
    return bytes;
}

// The first colour profile the frame embeds, if it is within the limit;
// nothing when it has none or the codec cannot say.
std::vector<BYTE> EmbeddedProfile(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame)
{
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0)
        return {};
    count = std::min(count, 8u); // EXIF colour spaces come as contexts too
    std::vector<IWICColorContext*> contexts(count, nullptr);
    for (IWICColorContext*& context : contexts)
        if (FAILED(factory->CreateColorContext(&context)))
            return {};
    std::vector<BYTE> profile;
    UINT got = 0;
    if (SUCCEEDED(frame->GetColorContexts(count, contexts.data(), &got))) {
        for (UINT i = 0; i < got && profile.empty(); ++i) {
            WICColorContextType type{};
            UINT size = 0;
            if (FAILED(contexts[i]->GetType(&type)) || type != WICColorContextProfile ||
                FAILED(contexts[i]->GetProfileBytes(0, nullptr, &size)) || size == 0 ||
                size > quenz::kMaxProfileBytes)
                continue;
            profile.resize(size);
            if (FAILED(contexts[i]->GetProfileBytes(size, profile.data(), &size)) ||
                size != profile.size())
                profile.clear();
        }
    }
    return profile; // the process's end releases the contexts
}

struct Facts {
    int sampleChannels = 0;
    int sampleBits = 8;
    int orientation = 1;
};

bool IsIndexed(const GUID& format)
{
    for (const GUID& indexed : {GUID_WICPixelFormat1bppIndexed, GUID_WICPixelFormat2bppIndexed,
                                GUID_WICPixelFormat4bppIndexed, GUID_WICPixelFormat8bppIndexed})
        if (IsEqualGUID(format, indexed))
            return true;
    return false;
}

// What the frame's own pixel format says of its samples: grey of any depth
// has one; colour has three when they are finer than the 8 bits shown.
Facts SampleFacts(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame)
{
    Facts facts;
    GUID format{};
    IWICComponentInfo* component = nullptr;
    IWICPixelFormatInfo* info = nullptr;
    UINT channels = 0;
    UINT bits = 0;
    if (FAILED(frame->GetPixelFormat(&format)) || IsIndexed(format) ||
        FAILED(factory->CreateComponentInfo(format, &component)) ||
        FAILED(component->QueryInterface(IID_PPV_ARGS(&info))) ||
        FAILED(info->GetChannelCount(&channels)) || FAILED(info->GetBitsPerPixel(&bits)) ||
        channels == 0)
        return facts;
    const int perChannel = int(bits / channels);
    if (channels <= 2) { // grey, perhaps with alpha
        facts.sampleChannels = 1;
        facts.sampleBits = channels == 1 ? int(bits) : perChannel;
    } else if (perChannel > 8) {
        facts.sampleChannels = 3;
        facts.sampleBits = perChannel;
    }
    if (facts.sampleBits > 16 || facts.sampleBits <= 0) { // floating point: shown as 16 bits
        facts.sampleBits = 16;
    }
    return facts;
}

// EXIF's orientation tag, where the container keeps it; 1 when the file has
// none or the codec cannot read its metadata.
int Orientation(IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame)
{
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)))
        return 1;
    const wchar_t* query = nullptr;
    if (IsEqualGUID(container, GUID_ContainerFormatJpeg))
        query = L"/app1/ifd/{ushort=274}";
    else if (IsEqualGUID(container, GUID_ContainerFormatTiff))
        query = L"/ifd/{ushort=274}";
    IWICMetadataQueryReader* reader = nullptr;
    if (!query || FAILED(frame->GetMetadataQueryReader(&reader)))
        return 1;
    PROPVARIANT value;
    PropVariantInit(&value);
    int orientation = 1;
    if (SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2)
        orientation = value.uiVal;
    return orientation;
}

// The rect's samples, sampleChannels 16-bit values a pixel, at the file's
// own depth.
bool CopySamples(IWICBitmapSource* frame, const Facts& facts, const WICRect& rect,
                 std::vector<std::uint16_t>& samples)
{
    const std::size_t count = std::size_t(rect.Width) * std::size_t(rect.Height);
    samples.resize(count * std::size_t(facts.sampleChannels));
    IWICBitmapSource* converted = nullptr;
    if (facts.sampleChannels == 3) {
        return SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat48bppRGB, frame, &converted)) &&
               SUCCEEDED(converted->CopyPixels(&rect, UINT(rect.Width) * 6,
                                               UINT(samples.size() * 2),
                                               reinterpret_cast<BYTE*>(samples.data())));
    }
    if (facts.sampleBits > 8) {
        return SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat16bppGray, frame, &converted)) &&
               SUCCEEDED(converted->CopyPixels(&rect, UINT(rect.Width) * 2,
                                               UINT(samples.size() * 2),
                                               reinterpret_cast<BYTE*>(samples.data())));
    }
    std::vector<BYTE> grey(count);
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat8bppGray, frame, &converted)) ||
        FAILED(converted->CopyPixels(&rect, UINT(rect.Width), UINT(grey.size()), grey.data())))
        return false;
    // Fewer bits come spread over 0..255: back to the file's own values.
    const unsigned most = (1u << facts.sampleBits) - 1;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::uint16_t((grey[i] * most + 127) / 255);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool region = argc == 7 && std::wcscmp(argv[2], L"region") == 0;
    if (argc != 4 && !region)
        return Refuse(out);
    HANDLE file = reinterpret_cast<HANDLE>(std::wcstoull(argv[1], nullptr, 10));
    const auto number = [&](int i) { return int(std::wcstol(argv[i], nullptr, 10)); };
    std::vector<BYTE> bytes = ReadAll(file);
    if (bytes.empty())
        return Refuse(out);

#ifdef QUENZ_HAVE_JPEG
    // A JPEG's region by libjpeg, which decodes no more of it than it must,
    // before the Imaging Component, which may decode it whole on opening it.
    if (region && number(5) > 0 && number(6) > 0 && bytes.size() > 2 && bytes[0] == 0xFF &&
        bytes[1] == 0xD8) {
        JpegRegion jpeg;
        const RECT wanted{number(3), number(4), number(3) + number(5), number(4) + number(6)};
        if (ReadJpegRegion(bytes, wanted, jpeg)) {
            const quenz::win32::DecoderHeader header{quenz::win32::kDecoderMagic,
                                                     0,
                                                     number(5),
                                                     number(6),
                                                     jpeg.full.cx,
                                                     jpeg.full.cy,
                                                     std::int32_t(jpeg.profile.size()),
                                                     jpeg.samples.empty() ? 0 : 1,
                                                     8,
                                                     1};
            Write(out, &header, sizeof header);
            Write(out, jpeg.pixels.data(), jpeg.pixels.size() * 4);
            Write(out, jpeg.samples.data(), jpeg.samples.size() * 2);
            Write(out, jpeg.profile.data(), jpeg.profile.size());
            return 0;
        }
    }
#endif

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    IWICBitmapSource* converted = nullptr;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(bytes.data(), DWORD(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        width == 0 || height == 0 || width > 65535 || height > 65535)
        return Refuse(out);
    const quenz::PixelSize full{int(width), int(height)};
    const Facts facts{SampleFacts(factory, frame)};
    const int orientation = Orientation(decoder, frame);
    // A region at full resolution; the whole picture reduced here, so that
    // only what the window shows crosses over.
    WICRect rect{0, 0, 0, 0};
    quenz::PixelSize kept{};
    IWICBitmapSource* source = frame;
    if (region) {
        rect = {number(3), number(4), number(5), number(6)};
        if (rect.X < 0 || rect.Y < 0 || rect.Width <= 0 || rect.Height <= 0 ||
            rect.Width > full.width - rect.X || rect.Height > full.height - rect.Y ||
            rect.Width > 4096 || rect.Height > 4096)
            return Refuse(out);
        kept = {rect.Width, rect.Height};
    } else {
        kept = quenz::PictureCoverSize(full, {number(2), number(3)});
        rect = {0, 0, kept.width, kept.height};
        if (kept != full) {
            if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
                FAILED(scaler->Initialize(frame, UINT(kept.width), UINT(kept.height),
                                          WICBitmapInterpolationModeFant)))
                return Refuse(out);
            source = scaler;
        }
    }
    std::vector<std::uint32_t> pixels(std::size_t(kept.width) * std::size_t(kept.height));
    std::vector<std::uint16_t> samples;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, source, &converted)) ||
        FAILED(converted->CopyPixels(&rect, UINT(kept.width) * 4, UINT(pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(pixels.data()))))
        return Refuse(out);
    if (region && facts.sampleChannels > 0 && !CopySamples(frame, facts, rect, samples))
        return Refuse(out);
    const std::vector<BYTE> profile = EmbeddedProfile(factory, frame);
    const quenz::win32::DecoderHeader header{quenz::win32::kDecoderMagic,
                                             0,
                                             kept.width,
                                             kept.height,
                                             full.width,
                                             full.height,
                                             std::int32_t(profile.size()),
                                             facts.sampleChannels,
                                             facts.sampleBits,
                                             orientation};
    Write(out, &header, sizeof header);
    Write(out, pixels.data(), pixels.size() * 4);
    Write(out, samples.data(), samples.size() * 2);
    Write(out, profile.data(), profile.size());
    return 0; // the process's end releases everything
}

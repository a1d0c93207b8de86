// QuenzPictureDecoder.exe: decodes one picture file with the Windows Imaging
// Component, in a process of its own that the window runs inside a job with
// limits, and writes back only the picture reduced to the size the window
// needs, with the colour profile the file embeds. Usage:
// QuenzPictureDecoder.exe FILE_HANDLE COVER_WIDTH COVER_HEIGHT, the handle
// inherited from the window, which opened the file.
#include "pictures/CoverSize.h"
#include "pictures/ProfileLimit.h"
#include "pictures/win32/DecoderReply.h"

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
    const quenz::win32::DecoderHeader header{quenz::win32::kDecoderMagic, 1, 0, 0, 0, 0, 0};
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
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0)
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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc != 4)
        return Refuse(out);
    HANDLE file = reinterpret_cast<HANDLE>(std::wcstoull(argv[1], nullptr, 10));
    const quenz::PixelSize cover{int(std::wcstol(argv[2], nullptr, 10)),
                                 int(std::wcstol(argv[3], nullptr, 10))};
    std::vector<BYTE> bytes = ReadAll(file);
    if (bytes.empty())
        return Refuse(out);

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
    // Reduced here, so that only what the window shows crosses over.
    const quenz::PixelSize full{int(width), int(height)};
    const quenz::PixelSize kept = quenz::PictureCoverSize(full, cover);
    IWICBitmapSource* source = frame;
    if (kept != full) {
        if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
            FAILED(scaler->Initialize(frame, UINT(kept.width), UINT(kept.height),
                                      WICBitmapInterpolationModeFant)))
            return Refuse(out);
        source = scaler;
    }
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, source, &converted)))
        return Refuse(out);
    std::vector<std::uint32_t> pixels(std::size_t(kept.width) * std::size_t(kept.height));
    if (FAILED(converted->CopyPixels(nullptr, UINT(kept.width) * 4, UINT(pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(pixels.data()))))
        return Refuse(out);
    const std::vector<BYTE> profile = EmbeddedProfile(factory, frame);
    const quenz::win32::DecoderHeader header{
        quenz::win32::kDecoderMagic, 0, kept.width, kept.height, full.width, full.height,
        std::int32_t(profile.size())};
    Write(out, &header, sizeof header);
    Write(out, pixels.data(), pixels.size() * 4);
    Write(out, profile.data(), profile.size());
    return 0; // the process's end releases everything
}

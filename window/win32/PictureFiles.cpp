/*
 * Turns picture bytes in memory, or a file on disk, into one Picture form. For memory the build
 * decides between libjpeg and WIC; for a file its first bytes decide between libjpeg in this
 * process and DecodeInChild. Failures leave as exceptions, after the handle or stream in use has
 * been closed.
 */
#include "window/win32/PictureFiles.h"

#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/win32/Win32ErrorText.h"
#include "window/win32/DecoderProcess.h"
#include "window/win32/PaintingWait.h"
#include "window/win32/WicPicture.h"

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <windows.h>

#ifdef QUENZ_HAVE_JPEG
#include "pictures/JpegCore.h"
#endif

namespace quenz::win32 {

namespace {

#ifdef QUENZ_HAVE_JPEG
// Takes over the pixel buffer instead of copying it. The decoded size may be reduced, so the
// file's own size is carried apart in fullSize.
Picture FromJpeg(JpegPixels&& jpeg)
{
    Picture picture;
    picture.width = jpeg.size.width;
    picture.height = jpeg.size.height;
    picture.fullSize = {jpeg.full.width, jpeg.full.height};
    picture.pixels = std::move(jpeg.pixels);
    return picture;
}
#endif

} // namespace

Picture DecodeSample(std::span<const std::byte> bytes, LayoutSize cover)
{
#ifdef QUENZ_HAVE_JPEG
    return FromJpeg(DecodeJpegPixels(bytes, {cover.width, cover.height}, JpegPixels::Order::Bgrx));
#else
    (void)cover;
    return DecodeWithWic(bytes);
#endif
}

Picture LoadPictureFile(const std::filesystem::path& file, LayoutSize cover)
{
    // Opened by ourselves first, so a file that cannot be opened says why.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw PlatformError(
            CannotOpenFileText(ShownPath(std::filesystem::absolute(file)), GetLastError()));
    // A shorter file leaves got below 4 and a failed read leaves it 0, so the JPEG test sees only
    // bytes really read.
    std::array<std::byte, 4> head{};
    DWORD got = 0;
    ReadFile(handle, head.data(), DWORD(head.size()), &got, nullptr);
    // Back from offset 4 to 0, as DecodeInChild is given this same handle.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
#ifdef QUENZ_HAVE_JPEG
    if (LooksLikeJpeg(std::span(head).first(got))) {
        // libjpeg reads through a C stream, so this branch opens the file again by its path.
        CloseHandle(handle);
        std::FILE* stream = _wfopen(file.c_str(), L"rb");
        if (!stream)
            throw PlatformError("Invalid stream format");
        try {
            Picture picture = FromJpeg(
                DecodeJpegPixels(stream, {cover.width, cover.height}, JpegPixels::Order::Bgrx));
            std::fclose(stream);
            return picture;
        } catch (...) {
            std::fclose(stream);
            throw;
        }
    }
#endif
    // Everything else in the decoder process, under its limits.
    try {
        Picture picture = DecodeInChild(handle, cover);
        CloseHandle(handle);
        return picture;
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
}

} // namespace quenz::win32

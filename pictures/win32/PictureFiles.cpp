/*
 * Opens a picture file and sends it to the decoder that suits its first bytes. LoadPictureFile
 * hands a JPEG to DecodeJpegFile, which decodes in this process, and the rest to the decoder
 * process; without QUENZ_HAVE_JPEG every file goes there. DecodeJpegFile pairs a cancellable
 * decode, running DecodeJpegThrough, with an event that WaitPainting watches. The picture then
 * keeps a duplicate of the file handle for later region reads.
 */
#include "pictures/win32/PictureFiles.h"

#include "pictures/win32/ColourProfile.h"
#include "pictures/win32/DecoderProcess.h"
#include "pictures/win32/DecoderRun.h"
#include "pictures/win32/PaintingWait.h"
#include "pictures/win32/WicPicture.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/Win32ErrorText.h"

#include <array>
#include <memory>
#include <vector>
#include <windows.h>

#ifdef QUENZ_HAVE_JPEG
#include "pictures/CancellableDecode.h"
#include "pictures/JpegCore.h"
#endif

namespace quenz::win32 {

namespace {

#ifdef QUENZ_HAVE_JPEG
Picture FromJpeg(JpegPixels&& jpeg)
{
    Picture picture;
    picture.width = jpeg.size.width;
    picture.height = jpeg.size.height;
    picture.fullSize = {jpeg.full.width, jpeg.full.height};
    picture.pixels = std::move(jpeg.pixels);
    picture.sampleChannels = jpeg.grey ? 1 : 0;
    picture.sampleBits = 8;
    picture.orientationNotApplied = jpeg.orientation != 1;
    return picture;
}

// libjpeg reads straight through the handle the user's file was opened with.
Picture DecodeJpegThrough(HANDLE file, PixelSize cover, const std::atomic<bool>& cancel)
{
    const JpegRead read = [file](std::byte* buffer, std::size_t size) -> std::size_t {
        DWORD got = 0;
        // A failed read is reported as 0 bytes, just like the end of the file.
        if (!ReadFile(file, buffer, DWORD(size), &got, nullptr))
            return 0;
        return got;
    };
    // Moves on from the current position, which the reads advance too, so both must use the same
    // handle.
    const JpegSkip skip = [file](std::size_t count) {
        LARGE_INTEGER distance{};
        distance.QuadPart = LONGLONG(count);
        SetFilePointerEx(file, distance, nullptr, FILE_CURRENT);
    };
    JpegDecodeOptions options;
    options.minCover = cover;
    options.order = JpegPixels::Order::Bgrx;
    options.cancel = &cancel;
    options.keepProfile = true;
    options.readOrientation = true;
    JpegPixels jpeg = DecodeJpegPixels(read, skip, options);
    const std::vector<std::byte> profile = std::move(jpeg.profile);
    // Converted once reduced: far fewer pixels, the same result within rounding.
    Picture picture = FromJpeg(std::move(jpeg));
    ConvertToSrgb(picture, profile);
    return picture;
}
#endif

// unique_ptr passes over null but not INVALID_HANDLE_VALUE, so LoadPictureFile tests for that
// before it wraps a handle.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

#ifdef QUENZ_HAVE_JPEG
Picture DecodeJpegFile(HANDLE file, PixelSize cover, std::chrono::milliseconds wallClock)
{
    // The position may be anywhere after earlier reads, and the decode reads on from wherever it
    // is.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // Manual-reset, because WaitPainting waits on it twice: an event that reset itself would be
    // used up by the first wait and look unsignalled to the last test. Declared before decode, so
    // it is still open while decode is being destroyed.
    const OwnedHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!finished)
        throw PlatformError("Invalid stream format");
    CancellableDecode<Picture> decode(
        [file, cover](const std::atomic<bool>& cancel) {
            return DecodeJpegThrough(file, cover, cancel);
        },
        [event = finished.get()] { SetEvent(event); });
    if (WaitPainting(finished.get(), GetTickCount64() + ULONGLONG(wallClock.count())) ==
        Waited::Cancelled) {
        try {
            // Called for its effect alone: whatever it returns or throws gives way to the
            // cancellation.
            decode.take(); // stopped as it stands
        } catch (...) {
        }
        throw PictureLoadCancelled{};
    }
    return decode.take();
}
#endif

Picture DecodeSample(std::span<const std::byte> bytes, PixelSize cover)
{
#ifdef QUENZ_HAVE_JPEG
    return FromJpeg(DecodeJpegPixels(bytes, cover, JpegPixels::Order::Bgrx));
#else
    (void)cover;
    return DecodeWithWic(bytes);
#endif
}

Picture LoadPictureFile(const std::filesystem::path& file, PixelSize cover)
{
    // Opened by ourselves first, so a file that cannot be opened says why.
    const std::filesystem::path full = FullPathName(file);
    // Held open while the picture shows, for its regions: the user may still
    // rename or delete the file meanwhile.
    HANDLE handle = CreateFileW(SystemName(full).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw PlatformError(CannotOpenFileText(ShownPath(full), GetLastError()));
    const OwnedHandle owned(handle);
    std::array<std::byte, 4> head{};
    DWORD got = 0;
    ReadFile(handle, head.data(), DWORD(head.size()), &got, nullptr);
    // The decoder process gets a duplicate of this handle, and duplicates share one file position,
    // so the rewind counts for it too.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    Picture picture;
#ifdef QUENZ_HAVE_JPEG
    // Only bytes really read are tested: a file of 2 bytes offers 2, a failed read none.
    if (LooksLikeJpeg(std::span(head).first(got))) {
        picture = DecodeJpegFile(handle, cover);
    } else
#endif
    {
        // Everything else in the decoder process, under its limits.
        picture = DecodeInChild(handle, cover);
    }
    // Null when no duplicate can be made: the picture still loads, but a RegionRead on it ends
    // without a region.
    picture.file = HeldFile::Duplicate(handle);
    return picture;
}

} // namespace quenz::win32

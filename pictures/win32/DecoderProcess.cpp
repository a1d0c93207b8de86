/*
 * Runs the decoder for whole pictures and turns its replies, for pictures and regions alike, into
 * sRGB pixels. DecodeInChild goes through RunPainting, which keeps the window painting while the
 * child works, then checks the reply with HeaderOf and copies the parts out by offset. For a
 * region the caller runs the decoder itself with RegionArguments and MostRegionReply, and hands
 * the bytes to RegionFromReply. Both paths read one layout: header, pixels, samples if asked for,
 * profile.
 */
#include "pictures/win32/DecoderProcess.h"

#include "pictures/DecodeLimits.h"
#include "pictures/ProfileLimit.h"
#include "pictures/win32/ColourProfile.h"
#include "pictures/win32/DecoderReply.h"
#include "pictures/win32/DecoderRun.h"
#include "pictures/win32/PaintingWait.h"
#include "platform/PlatformError.h"

#include <cstring>
#include <string>

namespace quenz::win32 {

namespace {

constexpr char kInvalidStream[] = "Invalid stream format";

// A reply that holds what its header says, each part within its bounds.
std::optional<DecoderHeader> HeaderOf(const std::vector<char>& reply, int sampleChannels)
{
    DecoderHeader header{};
    if (reply.size() < sizeof header)
        return std::nullopt;
    std::memcpy(&header, reply.data(), sizeof header);
    // Widened before multiplying, as the product may not fit an int. A negative side gives a
    // meaningless count, but the tests below refuse it before the count is used.
    const std::size_t pixels = std::size_t(header.width) * std::size_t(header.height);
    // The length must match exactly, so a cut or overlong reply is refused. With the 40-byte
    // header, 10 x 5 pixels, no samples and a 100-byte profile it is 40 + 200 + 100 = 340 bytes.
    // The sampleChannels argument says what the reply carries; the header's own count describes
    // the file, and may differ for a whole picture, which comes without samples.
    if (header.magic != kDecoderMagic || header.status != 0 || header.width < 0 ||
        header.height < 0 || header.width > header.fullWidth || header.height > header.fullHeight ||
        header.profileBytes < 0 || header.profileBytes > kMaxProfileBytes ||
        header.sampleChannels < 0 || header.sampleChannels > 3 || header.sampleBits < 1 ||
        header.sampleBits > 16 ||
        reply.size() != sizeof header + pixels * 4 + pixels * std::size_t(sampleChannels) * 2 +
                            std::size_t(header.profileBytes))
        return std::nullopt;
    return header;
}

void TakeFacts(const DecoderHeader& header, Picture& picture)
{
    picture.sampleChannels = header.sampleChannels;
    picture.sampleBits = header.sampleBits;
    picture.orientationNotApplied = header.orientation != 1;
}

std::vector<char> RunPainting(HANDLE file, const std::wstring& arguments, std::size_t most)
{
    constexpr DecodeLimits kLimits;
    DecoderRun run(file, arguments, most);
    const Waited waited =
        WaitPainting(run.process(), GetTickCount64() + ULONGLONG(kLimits.wallClock.count()));
    // Killed before reply() is called, which would otherwise wait for a decoder still at work.
    if (waited != Waited::Signalled)
        run.kill();
    std::vector<char> reply = run.reply();
    if (waited == Waited::Cancelled)
        throw PictureLoadCancelled{};
    // A run past its deadline counts as an empty reply, which HeaderOf refuses, so the caller
    // reports an invalid stream.
    if (waited != Waited::Signalled)
        reply.clear();
    return reply;
}

} // namespace

Picture DecodeInChild(HANDLE file, PixelSize cover)
{
    const std::size_t most = sizeof(DecoderHeader) +
                             std::size_t(cover.width) * std::size_t(cover.height) * 4 +
                             std::size_t(kMaxProfileBytes) + 4;
    const std::vector<char> reply = RunPainting(
        file, std::to_wstring(cover.width) + L" " + std::to_wstring(cover.height), most);
    const std::optional<DecoderHeader> header = HeaderOf(reply, 0);
    // HeaderOf lets a side of 0 through; a picture needs at least one pixel.
    if (!header || header->width == 0 || header->height == 0)
        throw PlatformError(kInvalidStream);
    const std::size_t pixels = std::size_t(header->width) * std::size_t(header->height);
    Picture picture;
    picture.width = header->width;
    picture.height = header->height;
    picture.fullSize = {header->fullWidth, header->fullHeight};
    TakeFacts(*header, picture);
    picture.pixels.resize(pixels);
    const char* const pixelBytes = reply.data() + sizeof *header;
    std::memcpy(picture.pixels.data(), pixelBytes, pixels * 4);
    const auto* const profile = reinterpret_cast<const std::byte*>(pixelBytes + pixels * 4);
    ConvertToSrgb(picture, {profile, std::size_t(header->profileBytes)});
    return picture;
}

std::wstring RegionArguments(const FileRect& rect)
{
    return L"region " + std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
           std::to_wstring(rect.width) + L" " + std::to_wstring(rect.height);
}

std::size_t MostRegionReply(const FileRect& rect)
{
    // Room for 4 bytes of colour and up to three 16-bit samples a pixel: 100 x 50 pixels take
    // 50,000 bytes, beside the header and the profile.
    return sizeof(DecoderHeader) + std::size_t(rect.width) * std::size_t(rect.height) * (4 + 6) +
           std::size_t(kMaxProfileBytes) + 4;
}

std::optional<FileRegion> RegionFromReply(const std::vector<char>& reply, const FileRect& rect,
                                          int sampleChannels)
{
    const std::optional<DecoderHeader> header = HeaderOf(reply, sampleChannels);
    // The region is labelled with rect as asked for, so pixels of any other size would not match
    // it.
    if (!header || header->width != rect.width || header->height != rect.height ||
        header->sampleChannels != sampleChannels)
        return std::nullopt;
    const std::size_t count = std::size_t(rect.width) * std::size_t(rect.height);
    // Converted as a picture of its own: the same transform, pixel by pixel.
    Picture pixels;
    pixels.width = rect.width;
    pixels.height = rect.height;
    pixels.pixels.resize(count);
    const char* at = reply.data() + sizeof *header;
    std::memcpy(pixels.pixels.data(), at, count * 4);
    at += count * 4;
    FileRegion region;
    region.rect = rect;
    region.samples.resize(count * std::size_t(sampleChannels));
    // Samples are kept as the decoder wrote them; only the pixels go through the colour
    // conversion.
    std::memcpy(region.samples.data(), at, region.samples.size() * 2);
    at += region.samples.size() * 2;
    ConvertToSrgb(pixels,
                  {reinterpret_cast<const std::byte*>(at), std::size_t(header->profileBytes)});
    // Opaque, as the picture's are shown.
    for (std::uint32_t& pixel : pixels.pixels)
        pixel |= 0xFF000000u;
    region.pixels = std::move(pixels.pixels);
    return region;
}

} // namespace quenz::win32

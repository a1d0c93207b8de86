/*
 * Converts a picture's pixels in place from the colour profile embedded in its file to sRGB, using
 * the Windows colour management functions. The embedded profile and the system's sRGB profile are
 * opened and joined into one transform, which writes into a second buffer. That buffer replaces
 * the pixels only when the translation succeeds; a failure at any step leaves the picture as it
 * was.
 */
#include "window/win32/ColourProfile.h"

#include <cwchar>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <icm.h>

namespace quenz::win32 {

namespace {

constexpr DWORD kSrgbSpace = 0x73524742; // LCS_sRGB, spelt without a multi-character constant

// Owns one profile handle; h is null when opening failed. Copying is ruled out so that the handle
// is closed once.
struct OpenProfile {
    HPROFILE h = nullptr;
    explicit OpenProfile(PROFILE& profile)
        : h(OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING))
    {
    }
    OpenProfile(const OpenProfile&) = delete;
    OpenProfile& operator=(const OpenProfile&) = delete;
    ~OpenProfile()
    {
        if (h)
            CloseColorProfile(h);
    }
};

} // namespace

void ConvertToSrgb(Picture& picture, std::span<const std::byte> profile)
{
    if (profile.empty() || picture.empty())
        return;
    PROFILE embedded{PROFILE_MEMBUFFER, const_cast<std::byte*>(profile.data()),
                     DWORD(profile.size())};
    const OpenProfile from(embedded);
    wchar_t srgbPath[MAX_PATH] = {};
    // Counted in bytes, not characters: 260 wide characters make 520.
    DWORD pathBytes = sizeof srgbPath;
    if (!from.h || !GetStandardColorSpaceProfileW(nullptr, kSrgbSpace, srgbPath, &pathBytes))
        return;
    // The size includes the terminating null, again in bytes.
    PROFILE standard{PROFILE_FILENAME, srgbPath,
                     DWORD((std::wcslen(srgbPath) + 1) * sizeof(wchar_t))};
    const OpenProfile to(standard);
    if (!to.h)
        return;
    // The order sets the direction: source first, destination last.
    HPROFILE both[] = {from.h, to.h};
    DWORD intent = INTENT_PERCEPTUAL;
    const HTRANSFORM transform =
        CreateMultiProfileTransform(both, 2, &intent, 1, BEST_MODE, INDEX_DONT_CARE);
    if (!transform)
        return;
    // BM_xRGBQUADS is RGBQUAD's order in memory: blue, green, red, unused.
    const DWORD stride = DWORD(picture.width) * 4;
    std::vector<std::uint32_t> converted(picture.pixels.size());
    if (TranslateBitmapBits(transform, picture.pixels.data(), BM_xRGBQUADS, DWORD(picture.width),
                            DWORD(picture.height), stride, converted.data(), BM_xRGBQUADS, stride,
                            nullptr, 0))
        picture.pixels = std::move(converted);
    DeleteColorTransform(transform);
}

} // namespace quenz::win32

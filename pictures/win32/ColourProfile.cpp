/*
 * Rewrites a picture's pixels from an embedded profile to sRGB through mscms.dll, or leaves them
 * alone when a step fails. Mscms() resolves the library's functions once and shares them.
 * ConvertToSrgb opens the embedded profile and the system's sRGB one, builds a transform from the
 * pair and runs it into a second buffer, which replaces the picture's only on success. Mscms()
 * must have loaded before an OpenProfile is made, since its constructor and destructor both call
 * through it.
 */
#include "pictures/win32/ColourProfile.h"

#include "platform/win32/SystemFunction.h"

#include <cwchar>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <icm.h>

namespace quenz::win32 {

namespace {

// Colour management, loaded only for a picture that carries a profile.
struct ColourManagement {
    decltype(&OpenColorProfileW) open = Get<decltype(&OpenColorProfileW)>("OpenColorProfileW");
    decltype(&CloseColorProfile) close = Get<decltype(&CloseColorProfile)>("CloseColorProfile");
    decltype(&GetStandardColorSpaceProfileW) standard =
        Get<decltype(&GetStandardColorSpaceProfileW)>("GetStandardColorSpaceProfileW");
    decltype(&CreateMultiProfileTransform) transform =
        Get<decltype(&CreateMultiProfileTransform)>("CreateMultiProfileTransform");
    decltype(&TranslateBitmapBits) translate =
        Get<decltype(&TranslateBitmapBits)>("TranslateBitmapBits");
    decltype(&DeleteColorTransform) dropTransform =
        Get<decltype(&DeleteColorTransform)>("DeleteColorTransform");

    template <typename Function> static Function Get(const char* name)
    {
        return SystemFunction<Function>(L"mscms.dll", name);
    }
};

const ColourManagement& Mscms()
{
    // Built on the first call. If a lookup throws, the object stays unbuilt and the next call
    // tries again.
    static const ColourManagement loaded;
    return loaded;
}

constexpr DWORD kSrgbSpace = 0x73524742; // LCS_sRGB, spelt without a multi-character constant

// A failed open leaves h null, which ConvertToSrgb tests and the destructor passes over.
struct OpenProfile {
    HPROFILE h = nullptr;
    explicit OpenProfile(PROFILE& profile)
        : h(Mscms().open(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING))
    {
    }
    OpenProfile(const OpenProfile&) = delete;
    OpenProfile& operator=(const OpenProfile&) = delete;
    ~OpenProfile()
    {
        if (h)
            Mscms().close(h);
    }
};

} // namespace

void ConvertToSrgb(Picture& picture, std::span<const std::byte> profile)
{
    if (profile.empty() || picture.empty())
        return;
    try {
        // Called for its effect alone: a PlatformError from loading comes out here, before
        // anything below needs the functions.
        Mscms();
    } catch (const PlatformError&) {
        return; // no colour management: the pixels as they are
    }
    PROFILE embedded{PROFILE_MEMBUFFER, const_cast<std::byte*>(profile.data()),
                     DWORD(profile.size())};
    const OpenProfile from(embedded);
    wchar_t srgbPath[MAX_PATH] = {};
    // In bytes, not characters: 260 wide characters of 2 bytes give 520.
    DWORD pathBytes = sizeof srgbPath;
    if (!from.h || !Mscms().standard(nullptr, kSrgbSpace, srgbPath, &pathBytes))
        return;
    // The size takes in the terminating null: a path of 10 characters counts 22 bytes.
    PROFILE standard{PROFILE_FILENAME, srgbPath,
                     DWORD((std::wcslen(srgbPath) + 1) * sizeof(wchar_t))};
    const OpenProfile to(standard);
    if (!to.h)
        return;
    HPROFILE both[] = {from.h, to.h};
    DWORD intent = INTENT_PERCEPTUAL;
    const HTRANSFORM transform = Mscms().transform(both, 2, &intent, 1, BEST_MODE, INDEX_DONT_CARE);
    if (!transform)
        return;
    // BM_xRGBQUADS is RGBQUAD's order in memory: blue, green, red, unused.
    const DWORD stride = DWORD(picture.width) * 4;
    // A buffer apart, so a translation that fails halfway leaves the picture's own pixels whole.
    std::vector<std::uint32_t> converted(picture.pixels.size());
    if (Mscms().translate(transform, picture.pixels.data(), BM_xRGBQUADS, DWORD(picture.width),
                          DWORD(picture.height), stride, converted.data(), BM_xRGBQUADS, stride,
                          nullptr, 0))
        picture.pixels = std::move(converted);
    Mscms().dropTransform(transform);
}

} // namespace quenz::win32

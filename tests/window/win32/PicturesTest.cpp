// The Windows window's picture paths without a toolkit: the sizes pictures
// are reduced to and libjpeg's DCT scaling, on the built-in picture itself;
// a JPEG file decoded off the window's thread while the window paints; and
// colour profiles, a JPEG's and a PNG's through the decoder program.
#include "pictures/JpegCore.h"
#include "pictures/win32/PaintingWait.h"
#include "pictures/win32/PictureFiles.h"
#include "pictures/win32/RegionRead.h"
#include "platform/PlatformError.h"
#include "tests/window/win32/JpegWriter.h"
#include "tests/window/win32/PngWriter.h"
#include "window/Layout.h"
#include "window/win32/ControlTable.h"
#include "window/win32/MeasuredText.h"
#include "window/win32/Units.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tlhelp32.h>
#include <utility>
#include <vector>
#include <windows.h>

namespace quenz {

// Found by the assertions' messages through the type's namespace.
std::ostream& operator<<(std::ostream& out, const PixelSize& size);
std::ostream& operator<<(std::ostream& out, const PixelSize& size)
{
    return out << size.width << "x" << size.height;
}

namespace {

constexpr PixelSize kView{400, 300};

struct CoverCase {
    const char* name;
    PixelSize full;
    PixelSize minCover;
    PixelSize expected;
};

class PictureCoverSizeTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(PictureCoverSizeTest, ShrinksToCoverNeverEnlarges)
{
    EXPECT_EQ(PictureCoverSize(GetParam().full, GetParam().minCover), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureCoverSizeTest,
    ::testing::Values(CoverCase{"FillsTheView", {800, 600}, kView, {400, 300}},
                      CoverCase{"ExactlyTheView", {400, 300}, kView, {400, 300}},
                      CoverCase{"SmallerNeverEnlarged", {400, 200}, kView, {400, 200}},
                      CoverCase{"Wide", {1000, 200}, kView, {400, 80}},
                      CoverCase{"Tall", {200, 1000}, kView, {60, 300}},
                      CoverCase{"WideButInHeight", {300, 301}, kView, {300, 300}},
                      // 400 * 601 / 1001 = 240.15: the view truncates, the cover rounds up.
                      CoverCase{"FractionRoundsUp", {1001, 601}, kView, {400, 241}},
                      CoverCase{"OnePixelLine", {100000, 1}, kView, {400, 1}},
                      CoverCase{"DeviceRatio2", {4000, 3000}, {800, 600}, {800, 600}},
                      CoverCase{"EmptyCoverKeepsFull", {4000, 3000}, {0, 0}, {4000, 3000}}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::byte> SampleBytes()
{
    std::ifstream in(QUENZ_SAMPLE_JPEG, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = std::byte(bytes[i]);
    return out;
}

struct ScaleCase {
    const char* name;
    PixelSize minCover;
    PixelSize decoded;
};

class SampleScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The smallest DCT scale whose output still covers what the view needs.
TEST_P(SampleScaleTest, DecodesAtTheSmallestScaleThatCovers)
{
    const std::vector<std::byte> sample = SampleBytes();
    ASSERT_TRUE(LooksLikeJpeg(sample));
    const JpegPixels picture =
        DecodeJpegPixels(sample, GetParam().minCover, JpegPixels::Order::Bgrx);
    EXPECT_EQ(picture.full, (PixelSize{800, 600}));
    EXPECT_EQ(picture.size, GetParam().decoded);
    EXPECT_EQ(picture.pixels.size(),
              std::size_t(GetParam().decoded.width) * std::size_t(GetParam().decoded.height));
}

INSTANTIATE_TEST_SUITE_P(Table, SampleScaleTest,
                         ::testing::Values(ScaleCase{"View", kView, {400, 300}},
                                           ScaleCase{"TwiceTheView", {800, 600}, {800, 600}},
                                           ScaleCase{"Eighth", {100, 75}, {100, 75}},
                                           ScaleCase{"JustOverAQuarter", {201, 151}, {400, 300}},
                                           ScaleCase{"NoCoverFullSize", {0, 0}, {800, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleDecode, BothByteOrdersHoldTheSameColours)
{
    const std::vector<std::byte> sample = SampleBytes();
    const JpegPixels bgrx = DecodeJpegPixels(sample, kView, JpegPixels::Order::Bgrx);
    const JpegPixels rgbx = DecodeJpegPixels(sample, kView, JpegPixels::Order::Rgbx);
    ASSERT_EQ(bgrx.pixels.size(), rgbx.pixels.size());
    const std::uint32_t b = bgrx.pixels[12345];
    const std::uint32_t r = rgbx.pixels[12345];
    EXPECT_EQ(b & 0xFF, (r >> 16) & 0xFF);
    EXPECT_EQ((b >> 8) & 0xFF, (r >> 8) & 0xFF);
    EXPECT_EQ((b >> 16) & 0xFF, r & 0xFF);
}

TEST(SampleDecode, ACutOrForeignStreamIsNoPicture)
{
    const std::vector<std::byte> sample = SampleBytes();
    const std::vector<std::byte> half(sample.begin(), sample.begin() + sample.size() / 2);
    const std::vector<std::byte> png = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'},
                                        std::byte{'G'}};
    for (const auto& bytes : {half, png, std::vector<std::byte>{}}) {
        try {
            DecodeJpegPixels(bytes, kView, JpegPixels::Order::Bgrx);
            ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.text(), "Invalid stream format");
        }
    }
    EXPECT_FALSE(LooksLikeJpeg(png));
}

// The window's path for a chosen file, read through the one handle it opens
// and decoded on a worker: the same pixels as the sample decoded in memory.
TEST(JpegFile, DecodesTheSamePixelsAsInMemory)
{
    const std::vector<std::byte> sample = SampleBytes();
    for (const PixelSize cover : {kView, PixelSize{800, 600}, PixelSize{100, 75}}) {
        const JpegPixels expected = DecodeJpegPixels(sample, cover, JpegPixels::Order::Bgrx);
        const Picture picture = win32::LoadPictureFile(QUENZ_SAMPLE_JPEG, cover);
        EXPECT_EQ(picture.width, expected.size.width);
        EXPECT_EQ(picture.height, expected.size.height);
        EXPECT_EQ(picture.fullSize.width, 800);
        EXPECT_EQ(picture.fullSize.height, 600);
        EXPECT_TRUE(picture.pixels == expected.pixels) << cover;
    }
}

// Threads of this process, as Windows lists them.
int ThreadCount()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// A window that records what reaches it while a picture decodes.
struct Watched {
    bool painted = false;
    bool posted = false;
    bool input = false;
};

LRESULT CALLBACK WatchedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* seen = reinterpret_cast<Watched*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (seen != nullptr) {
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            seen->painted = true;
            return 0;
        }
        if (message == WM_APP)
            seen->posted = true;
        if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_LBUTTONDOWN)
            seen->input = true;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class LargeJpegFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        path_ = std::filesystem::temp_directory_path() / "quenz-large-test.jpg";
        test::WriteLargeJpeg(path_, 4000, 3000);
    }
    static void TearDownTestSuite() { std::filesystem::remove(path_); }

    // The file opened as the window opens it, positioned past its start.
    HANDLE open() const
    {
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char head[4];
        DWORD got = 0;
        ReadFile(file, head, sizeof head, &got, nullptr);
        return file;
    }

    static std::filesystem::path path_;
};

std::filesystem::path LargeJpegFile::path_;

TEST_F(LargeJpegFile, PaintsAndDropsInputWhileDecoding)
{
    WNDCLASSW kind{};
    kind.lpfnWndProc = WatchedProcedure;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"QuenzWatched";
    RegisterClassW(&kind);
    const HWND window = CreateWindowW(L"QuenzWatched", L"watched", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                      150, nullptr, nullptr, kind.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    Watched seen;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // Everything pending now must wait for the decode's loop.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    seen = {};
    InvalidateRect(window, nullptr, FALSE);
    PostMessageW(window, WM_KEYDOWN, VK_SPACE, 0);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(window, WM_APP, 0, 0);

    const HANDLE file = open();
    // Full size, so that the decode outlasts the loop's first turn.
    const Picture picture = win32::DecodeJpegFile(file, {0, 0});
    CloseHandle(file);
    EXPECT_EQ(picture.width, 4000);
    EXPECT_EQ(picture.height, 3000);
    EXPECT_TRUE(seen.painted);
    EXPECT_TRUE(seen.posted);
    EXPECT_FALSE(seen.input);
    // Dropped, not kept for later.
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_FALSE(seen.input);
    DestroyWindow(window);
}

TEST_F(LargeJpegFile, PastTheWallClockIsCancelledLeavingNoThread)
{
    const HANDLE file = open();
    // Threads the runtime starts on first use are not counted as left over.
    win32::DecodeJpegFile(file, {400, 300});
    const int before = ThreadCount();
    const auto start = std::chrono::steady_clock::now();
    try {
        win32::DecodeJpegFile(file, {0, 0}, std::chrono::milliseconds(0));
        ADD_FAILURE() << "decoded past the wall clock";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), "Invalid stream format");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ThreadCount(), before);
    // The handle stays usable: the same file decodes again within the limit.
    EXPECT_EQ(win32::DecodeJpegFile(file, {400, 300}).fullSize.width, 4000);
    CloseHandle(file);
}

// A display profile, ICC version 2, of a wide-gamut space: ProPhoto's
// primaries (D50) and a gamma of 1.8, as photographs from raw files carry.
std::vector<unsigned char> WideGamutProfile()
{
    std::vector<unsigned char> bytes(128); // the header, filled in last
    const auto put32 = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
    };
    const auto putTag = [&](const char* type) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(type[i]));
        put32(0);
    };
    const auto fixed = [](double value) {
        return std::uint32_t(std::int32_t(value * 65536 + 0.5));
    };
    struct Entry {
        const char* signature;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Entry> entries;
    const auto begin = [&](const char* signature) {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        entries.push_back({signature, bytes.size(), 0});
    };
    const auto end = [&] { entries.back().size = bytes.size() - entries.back().offset; };
    const auto xyz = [&](const char* signature, double x, double y, double z) {
        begin(signature);
        putTag("XYZ ");
        put32(fixed(x));
        put32(fixed(y));
        put32(fixed(z));
        end();
    };
    // The tag table's room: a count and 12 bytes an entry, 9 entries.
    bytes.resize(128 + 4 + 9 * 12);
    begin("desc");
    putTag("desc");
    const char name[] = "wide gamut";
    put32(sizeof name);
    bytes.insert(bytes.end(), name, name + sizeof name);
    put32(0);                                 // Unicode language
    put32(0);                                 // Unicode count
    bytes.insert(bytes.end(), 2 + 1 + 67, 0); // ScriptCode
    end();
    begin("cprt");
    putTag("text");
    const char owner[] = "no copyright";
    bytes.insert(bytes.end(), owner, owner + sizeof owner);
    end();
    xyz("wtpt", 0.9642, 1.0, 0.8249);
    xyz("rXYZ", 0.7977, 0.2880, 0.0);
    xyz("gXYZ", 0.1352, 0.7119, 0.0);
    xyz("bXYZ", 0.0313, 0.0001, 0.8249);
    begin("rTRC");
    putTag("curv");
    put32(1);
    bytes.push_back(0x01); // gamma 1.8 as u8Fixed8: 461 / 256
    bytes.push_back(0xCD);
    end();
    for (const char* shared : {"gTRC", "bTRC"})
        entries.push_back({shared, entries.back().offset, entries.back().size});
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);

    const auto at32 = [&bytes](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    const auto atText = [&bytes](std::size_t offset, const char* text) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = static_cast<unsigned char>(text[i]);
    };
    at32(0, std::uint32_t(bytes.size()));
    at32(8, 0x02100000); // version 2.1
    atText(12, "mntr");
    atText(16, "RGB ");
    atText(20, "XYZ ");
    atText(36, "acsp");
    at32(68, fixed(0.9642)); // the connection space's white, D50
    at32(72, fixed(1.0));
    at32(76, fixed(0.8249));
    at32(128, std::uint32_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        atText(132 + i * 12, entries[i].signature);
        at32(136 + i * 12, std::uint32_t(entries[i].offset));
        at32(140 + i * 12, std::uint32_t(entries[i].size));
    }
    return bytes;
}

struct ProfileCase {
    const char* name;
    std::vector<unsigned char> profile;
    test::Rgb8 stored;
    test::Rgb8 shown; // within 3 per channel
};

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// An embedded profile is applied once the picture is reduced, a JPEG's in the
// window's process, a PNG's as the decoder program returns it with the
// pixels, and to their regions alike: what is drawn is sRGB, as on Linux.
TEST_P(ProfileTest, ShownInSrgb)
{
    using Writer = decltype(&test::WriteJpeg);
    const std::pair<const char*, Writer> formats[] = {{"jpg", &test::WriteJpeg},
                                                      {"png", &test::WritePng}};
    for (const auto& [extension, write] : formats) {
        SCOPED_TRACE(extension);
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           (std::string("quenz-profile-test.") + extension);
        const test::Rgb8 stored = GetParam().stored;
        write(
            path, 64, 48, [stored](int, int) { return stored; }, GetParam().profile);
        const Picture picture = win32::LoadPictureFile(path, {32, 24});
        std::filesystem::remove(path);
        ASSERT_EQ(picture.width, 32);
        const std::uint32_t shown = picture.colourOfFilePixel(30, 20);
        EXPECT_NEAR(int((shown >> 16) & 0xFF), GetParam().shown.r, 3);
        EXPECT_NEAR(int((shown >> 8) & 0xFF), GetParam().shown.g, 3);
        EXPECT_NEAR(int(shown & 0xFF), GetParam().shown.b, 3);
        // Its region, as the loupe shows it, converted alike: from the file
        // held open, though its name is gone.
        const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        win32::RegionRead read(picture.file, {8, 8, 16, 16}, picture.sampleChannels,
                               [ended] { SetEvent(ended); });
        WaitForSingleObject(ended, INFINITE);
        CloseHandle(ended);
        const std::optional<FileRegion> region = read.take();
        ASSERT_TRUE(region);
        const std::uint32_t loupe = region->pixel(20, 10);
        EXPECT_NEAR(int((loupe >> 16) & 0xFF), GetParam().shown.r, 3);
        EXPECT_NEAR(int((loupe >> 8) & 0xFF), GetParam().shown.g, 3);
        EXPECT_NEAR(int(loupe & 0xFF), GetParam().shown.b, 3);
    }
}

std::vector<unsigned char> Garbled()
{
    std::vector<unsigned char> profile = WideGamutProfile();
    profile.resize(100); // cut inside its header
    return profile;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileTest,
    ::testing::Values(
        ProfileCase{"NoProfileAsStored", {}, {128, 128, 128}, {128, 128, 128}},
        ProfileCase{"WideGamutGrey", WideGamutProfile(), {128, 128, 128}, {146, 146, 146}},
        ProfileCase{"WideGamutColour", WideGamutProfile(), {180, 120, 60}, {241, 122, 58}},
        ProfileCase{"UnreadableProfileAsStored", Garbled(), {180, 120, 60}, {180, 120, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// A load's wait under the window's own loop: Escape and a closed window
// take it back, any other input is dropped, and the close is asked again
// once the wait is over.
TEST(PaintingWait, EscapeOrClosingAWindowTakesTheWaitBack)
{
    using win32::kForever;
    using win32::Waited;
    using win32::WaitPainting;
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(WaitPainting(never, kForever), Waited::Cancelled);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) << "Escape closes nothing";

    for (const auto& [message, wParam] : {std::pair<UINT, WPARAM>{WM_NCLBUTTONDOWN, HTCLOSE},
                                          std::pair<UINT, WPARAM>{WM_SYSKEYDOWN, VK_F4}}) {
        PostMessageW(window, WM_KEYDOWN, 'A', 0);
        PostMessageW(window, message, wParam, 0);
        EXPECT_EQ(WaitPainting(never, kForever), Waited::Cancelled) << message;
        ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) << message;
        EXPECT_EQ(msg.message, UINT(WM_CLOSE)) << "the key before it was dropped";
        EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    }

    EXPECT_EQ(WaitPainting(never, GetTickCount64()), Waited::TimedOut);
    SetEvent(never);
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(WaitPainting(never, kForever), Waited::Signalled) << "a decided picture stands";
    CloseHandle(never);
    DestroyWindow(window);
}

// The saved-values line in the window's own font, at 96 and 144 dpi: after
// the longest refusal the values stay whole, the reason giving way.
TEST(SavedValuesLine, ValuesStayWholeAfterTheLongestReasonAtEveryScale)
{
    SavedValuesView line;
    line.notes = {"未保存：文件正被其他程序使用：python3（进程 4242）、sleep（进程 4243）、"
                  "QuenzCalib（进程 4244）"};
    line.values = "已保存：中心点 412,288　阈值 0.90";
    for (const int dpi : {96, 144}) {
        const win32::Scale scale{dpi};
        const HFONT font = win32::LayoutFont(scale, false);
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, font);
        const int width = scale.px(layout::SavedValuesLine.width);
        const std::wstring shown = win32::FittedLine(dc, width, line);
        const std::wstring values = win32::Wide(line.values);
        ASSERT_GE(shown.size(), values.size()) << dpi;
        EXPECT_EQ(shown.substr(shown.size() - values.size()), values) << dpi;
        EXPECT_NE(shown.find(L'…'), std::wstring::npos) << dpi << ": the reason is shortened";
        SIZE size{};
        GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
        EXPECT_LE(size.cx, width) << dpi;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
    }
}

} // namespace
} // namespace quenz

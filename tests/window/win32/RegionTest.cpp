// The regions of a loaded picture's file, read at full resolution by the
// decoder program off the caller's thread: pictures with lone target pixels
// at known places, what the load says of their samples and orientation, and
// reads given up while the decoder runs.
#include "pictures/win32/PictureFiles.h"
#include "pictures/win32/RegionRead.h"
#include "tests/window/win32/JpegWriter.h"
#include "tests/window/win32/PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tlhelp32.h>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

namespace quenz {
namespace {

constexpr PixelSize kCover{800, 600}; // the view at a device ratio of 2

// The decoder programs running now, as Windows lists them.
int DecodersRunning()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    int count = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand, and the count would then be 0.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, L"QuenzPictureDecoder.exe") == 0 ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// A read to its end, waited for by the event its end sets.
std::optional<FileRegion> ReadRegion(const Picture& picture, FileRect rect)
{
    // Manual reset, so the event stays set even if the read ends before the wait below begins.
    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The callback holds a copy of the handle, so the handle must stay open until the end has been
    // reported. The wait has no time limit: a read that never reports its end hangs the test.
    win32::RegionRead read(picture.file, rect, picture.sampleChannels,
                           [ended] { SetEvent(ended); });
    WaitForSingleObject(ended, INFINITE);
    CloseHandle(ended);
    return read.take();
}

// A 256 by 256 rectangle with the file pixel 100 in from its left and top, moved back inside the
// picture where it would stick out. For 799,0 in 800 x 600, left goes from 699 to 544 and top from
// -100 to 0, so the pixel lies in the region's top right corner. The picture must be at least 256
// each way, or the rectangle still reaches past its edge.
FileRect Around(int x, int y, PixelSize full)
{
    FileRect rect{x - 100, y - 100, 256, 256};
    rect.left = std::max(0, std::min(rect.left, full.width - rect.width));
    rect.top = std::max(0, std::min(rect.top, full.height - rect.height));
    return rect;
}

// One row of the table below. The rows fill it by position, so a field added or moved here has to
// be matched in each of them.
struct TargetCase {
    const char* name;
    const char* file;
    PixelSize size;
    int x, y; // the target's file pixel
    // Writes the picture: the target's colour or value there, the ground's
    // everywhere else.
    std::function<void(const std::filesystem::path&, const TargetCase&)> write;
    // The 16-bit writers don't use this: for them it is what sample should look like once brought
    // down to 8 bits.
    std::uint32_t colour; // 0xRRGGBB shown at the target
    int tolerance;        // JPEG's blur of the target's block
    int sampleChannels;
    int sampleBits;
    unsigned sample; // the file's own value at the target, when it has samples
    unsigned groundSample;
};

// The target's bytes 250, 10, 20 are the 0xFA0A14 the table expects; change both together.
void WriteRgbTarget(const std::filesystem::path& path, const TargetCase& c)
{
    test::WritePng(path, c.size.width, c.size.height, [&](int x, int y) {
        return x == c.x && y == c.y ? test::Rgb8{250, 10, 20} : test::Rgb8{40, 80, 120};
    });
}

// JPEG blurs a lone pixel: a block of 16, on the blocks' own grid, around it.
void WriteJpegTarget(const std::filesystem::path& path, const TargetCase& c)
{
    test::WriteJpeg(path, c.size.width, c.size.height, [&](int x, int y) {
        // Whole-number division gives the block's place on the grid: x 2407 and y 1607 fall in
        // block 150,100, which covers 2400 to 2415 and 1600 to 1615, so the target sits near the
        // middle of it.
        const bool inBlock = x / 16 == c.x / 16 && y / 16 == c.y / 16;
        return inBlock ? test::Rgb8{250, 10, 20} : test::Rgb8{40, 80, 120};
    });
}

// Colour type 0 has a single channel, so the callback ignores which one is asked for.
void WriteGrey16Target(const std::filesystem::path& path, const TargetCase& c)
{
    test::WritePngSamples(path, c.size.width, c.size.height, 0, 16, [&](int x, int y, int) {
        return x == c.x && y == c.y ? c.sample : c.groundSample;
    });
}

// Each channel adds its own index, 54321, 54322 and 54323 at the target, so that swapped or
// repeated channels are caught. All three still show as 211 in 8 bits.
void WriteRgb16Target(const std::filesystem::path& path, const TargetCase& c)
{
    test::WritePngSamples(path, c.size.width, c.size.height, 2, 16, [&](int x, int y, int ch) {
        const bool target = x == c.x && y == c.y;
        return target ? c.sample + unsigned(ch) : c.groundSample + unsigned(ch);
    });
}

// Writes the case's picture before the test and deletes it after. The test's Picture is a local,
// gone before TearDown runs, so it no longer holds the file when that is removed.
class RegionTargetTest : public ::testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override
    {
        // The file name comes from the table, where each case has its own, so cases don't
        // overwrite one another's picture.
        path_ = std::filesystem::temp_directory_path() / GetParam().file;
        GetParam().write(path_, GetParam());
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

// Loads the picture, checks the facts the load gives, then reads the region around the target and
// checks its colours and, for 16-bit files, its raw samples.
TEST_P(RegionTargetTest, HoldsTheFilesOwnTargetAtItsPixel)
{
    const TargetCase& c = GetParam();
    const Picture picture = win32::LoadPictureFile(path_, kCover);
    // Asserted rather than expected, since the region read below works from this file.
    ASSERT_NE(picture.file, nullptr);
    EXPECT_EQ(picture.fullSize, c.size);
    EXPECT_EQ(picture.sampleChannels, c.sampleChannels);
    EXPECT_EQ(picture.sampleBits, c.sampleBits);
    EXPECT_FALSE(picture.orientationNotApplied);

    const FileRect rect = Around(c.x, c.y, c.size);
    const std::optional<FileRegion> region = ReadRegion(picture, rect);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->rect, rect);
    ASSERT_EQ(region->pixels.size(), std::size_t(rect.width) * std::size_t(rect.height));
    // pixel takes places in the whole file, not in the region, so the target's own x and y are
    // used unchanged.
    const std::uint32_t shown = region->pixel(c.x, c.y);
    // Red, green and blue are compared one at a time, so the tolerance holds for each channel and
    // not for the packed number.
    for (const int shift : {16, 8, 0})
        EXPECT_NEAR(int((shown >> shift) & 0xFF), int((c.colour >> shift) & 0xFF), c.tolerance)
            << std::hex << shown;
    // The top byte is alpha, which has to be fully opaque.
    EXPECT_EQ(shown >> 24, 0xFFu);
    // Unblended: the next pixel is the ground's, outside a JPEG's block.
    const int beside = c.tolerance ? (c.x / 16) * 16 + 20 : c.x + 1;
    // For the JPEG, 2407 leads to 2400 + 20 = 2420, past the block's last column, 2415, and still
    // inside the region, which runs from 2307 to 2562.
    EXPECT_NE(region->pixel(beside, c.y) & 0xFFFFFF, shown & 0xFFFFFF);
    // With no sample channels this asks for an empty list: the 8-bit cases get colours only.
    ASSERT_EQ(region->samples.size(), region->pixels.size() * std::size_t(c.sampleChannels));
    if (c.sampleChannels > 0) {
        // Samples run row by row from the region's corner, with a pixel's channels side by side.
        // For Grey16 the corner is 1901,1400, so the target 2001,1500 is at 100 * 256 + 100 =
        // 25700.
        const auto at = [&](int x, int y) {
            return std::size_t((y - rect.top) * rect.width + (x - rect.left)) *
                   std::size_t(c.sampleChannels);
        };
        for (int channel = 0; channel < c.sampleChannels; ++channel) {
            EXPECT_EQ(region->samples[at(c.x, c.y) + std::size_t(channel)],
                      c.sample + unsigned(channel));
            // The neighbour must hold the ground's exact value, which a blended or scaled read
            // would not give.
            EXPECT_EQ(region->samples[at(c.x + 1, c.y) + std::size_t(channel)],
                      c.groundSample + unsigned(channel));
        }
    }
}

// Png800 is just the size of kCover and the others are larger both ways. Png800 and Rgb16 have
// their targets by an edge, so Around has to move their rectangles. The 8-bit files expect 0
// sample channels, the 16-bit ones as many as the file has.
INSTANTIATE_TEST_SUITE_P(Table, RegionTargetTest,
                         ::testing::Values(TargetCase{"Png1920",
                                                      "quenz-region-1920.png",
                                                      {1920, 1080},
                                                      1337,
                                                      401,
                                                      WriteRgbTarget,
                                                      0xFA0A14,
                                                      0,
                                                      0,
                                                      8,
                                                      0,
                                                      0},
                                           TargetCase{"Png800",
                                                      "quenz-region-800.png",
                                                      {800, 600},
                                                      799,
                                                      0,
                                                      WriteRgbTarget,
                                                      0xFA0A14,
                                                      0,
                                                      0,
                                                      8,
                                                      0,
                                                      0},
                                           TargetCase{"Jpeg4000",
                                                      "quenz-region-4000.jpg",
                                                      {4000, 3000},
                                                      2407,
                                                      1607,
                                                      WriteJpegTarget,
                                                      0xFA0A14,
                                                      40,
                                                      0,
                                                      8,
                                                      0,
                                                      0},
                                           // 54321 shows as 54321 / 257 = 211.4 in 8 bits.
                                           TargetCase{"Grey16",
                                                      "quenz-region-grey16.png",
                                                      {2448, 2048},
                                                      2001,
                                                      1500,
                                                      WriteGrey16Target,
                                                      0xD3D3D3,
                                                      1,
                                                      1,
                                                      16,
                                                      54321,
                                                      1000},
                                           TargetCase{"Rgb16",
                                                      "quenz-region-rgb16.png",
                                                      {1200, 900},
                                                      3,
                                                      897,
                                                      WriteRgb16Target,
                                                      0xD3D3D3,
                                                      1,
                                                      3,
                                                      16,
                                                      54321,
                                                      1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG's regions hold what a whole decode of it holds, at their edges
// too, on the blocks' grid and off it, where the chroma's upsampling needs
// the columns and rows beyond them.
TEST(RegionRead, AJpegsRegionsHoldWhatItsWholeDecodeHolds)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quenz-edges.jpg";
    // The pattern changes sharply from pixel to pixel and differs between channels, so a region
    // shifted by one pixel would not match. At 1,1 it is 128 ^ 1 = 129, giving the colour 129, 16,
    // 2.
    test::WriteJpeg(path, 640, 480, [](int x, int y) {
        const unsigned v = unsigned(x * 37 + y * 91) ^ unsigned(x * y);
        return test::Rgb8{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 3),
                          static_cast<unsigned char>(v >> 6)};
    });
    const Picture whole = win32::LoadPictureFile(path, {0, 0});
    // The whole decode is the yardstick for single file pixels, so it must not have been scaled
    // down.
    ASSERT_TRUE(whole.fullResolution());
    // In turn: the top left corner; a rectangle on the grid of 16; one off it on all sides; one
    // ending at the last pixel, as 384 + 256 = 640 and 224 + 256 = 480; that last pixel alone; and
    // a single column at the end of a block.
    for (const FileRect rect :
         {FileRect{0, 0, 256, 256}, FileRect{32, 48, 64, 32}, FileRect{33, 47, 61, 37},
          FileRect{384, 224, 256, 256}, FileRect{639, 479, 1, 1}, FileRect{15, 16, 1, 200}}) {
        const std::optional<FileRegion> region = ReadRegion(whole, rect);
        ASSERT_TRUE(region);
        // Counted and checked once per rectangle, so a bad region gives one message instead of up
        // to 65536.
        int differing = 0;
        // bottom() and right() are the last row and column inside the rectangle, hence <=.
        for (int y = rect.top; y <= rect.bottom(); ++y)
            for (int x = rect.left; x <= rect.right(); ++x)
                differing += (region->pixel(x, y) & 0xFFFFFF) != whole.colourOfFilePixel(x, y);
        EXPECT_EQ(differing, 0) << rect.left << "," << rect.top << " " << rect.width << "x"
                                << rect.height;
    }
    std::filesystem::remove(path);
}

// A baseline TIFF, 8-bit RGB, one strip, with EXIF's orientation tag unless 0.
void WriteTiff(const std::filesystem::path& path, int width, int height, int orientation)
{
    // II means little-endian, as put16 and put32 write. The last four bytes are the directory's
    // offset, filled in once it is known.
    std::vector<unsigned char> file{'I', 'I', 42, 0, 0, 0, 0, 0};
    const auto put16 = [&](unsigned v) {
        file.insert(file.end(),
                    {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t pixelsAt = 8;
    const std::uint32_t bytes = std::uint32_t(width * height * 3);
    // Every byte is 0x60, so every pixel is the grey 0x606060 that the orientation test looks for.
    file.resize(pixelsAt + bytes, 0x60);
    // Three 16-bit depths take 6 bytes, too many for a tag's 4-byte value, so they stand here and
    // the tag holds their offset. At 64 x 48 the pixels take 9216 bytes and this is 9224.
    const std::uint32_t bitsAt = std::uint32_t(file.size());
    put16(8), put16(8), put16(8);
    const std::uint32_t ifdAt = std::uint32_t(file.size());
    // The offset goes in low byte first: 9230, or 0x240E, gives 0x0E and 0x24. Only three bytes
    // are kept, so the file must stay under 16 MB.
    file[4] = static_cast<unsigned char>(ifdAt), file[5] = static_cast<unsigned char>(ifdAt >> 8);
    file[6] = static_cast<unsigned char>(ifdAt >> 16), file[7] = 0;
    // One directory entry, 12 bytes once written. Type 3 is a 16-bit value and 4 a 32-bit one;
    // writing either with put32 is right here, since in little-endian a short value comes first in
    // its field.
    struct Tag {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    std::vector<Tag> tags{{256, 4, 1, std::uint32_t(width)},
                          {257, 4, 1, std::uint32_t(height)},
                          {258, 3, 3, bitsAt},
                          {259, 3, 1, 1},
                          {262, 3, 1, 2},
                          {273, 4, 1, pixelsAt},
                          {277, 3, 1, 3},
                          {278, 4, 1, std::uint32_t(height)},
                          {279, 4, 1, bytes}};
    // TIFF wants its tags in rising order, and index 6 puts 274 between 273 and 277. A tag added
    // earlier in the list would shift that place.
    if (orientation != 0)
        tags.insert(tags.begin() + 6, Tag{274, 3, 1, std::uint32_t(orientation)});
    // Taken after the insertion, so that the count includes the orientation tag when there is one.
    put16(unsigned(tags.size()));
    for (const Tag& tag : tags) {
        put16(tag.tag), put16(tag.type), put32(tag.count), put32(tag.value);
    }
    // No further directory follows.
    put32(0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// What the load says of a file's orientation: a JPEG read in this process
// by libjpeg, and a TIFF by the decoder program.
TEST(RegionFacts, OrientationOtherThanNormalIsNoted)
{
    const std::filesystem::path tiff = std::filesystem::temp_directory_path() / "quenz-turned.tif";
    const std::filesystem::path jpeg = std::filesystem::temp_directory_path() / "quenz-turned.jpg";
    const auto plain = [](int, int) { return test::Rgb8{10, 20, 30}; };
    // 1 is the normal orientation and 0 leaves the tag out of the TIFF; neither counts as turned,
    // hence the comparison with 1 below. Both pictures are destroyed at the end of each turn,
    // before their files are written again.
    for (const int orientation : {0, 1, 3, 6, 8}) {
        WriteTiff(tiff, 64, 48, orientation);
        const Picture fromTiff = win32::LoadPictureFile(tiff, kCover);
        EXPECT_EQ(fromTiff.orientationNotApplied, orientation > 1) << "TIFF " << orientation;
        // Shows that the TIFF was really decoded, so that its orientation is not judged on an
        // empty picture.
        EXPECT_EQ(fromTiff.colourOfFilePixel(5, 5) & 0xFFFFFF, 0x606060u);
        test::WriteOrientedJpeg(jpeg, 64, 48, plain, {}, orientation);
        const Picture fromJpeg = win32::LoadPictureFile(jpeg, kCover);
        EXPECT_NE(fromJpeg.file, nullptr);
        EXPECT_EQ(fromJpeg.orientationNotApplied, orientation > 1) << "JPEG " << orientation;
    }
    std::filesystem::remove(tiff);
    std::filesystem::remove(jpeg);
}

// The handle is the picture's: a file renamed, then another put in its place,
// still gives the first file's pixels.
TEST(RegionFacts, ReadFromTheFileLoadedWhateverItsNameLeadsToNow)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quenz-held.png";
    const std::filesystem::path moved = std::filesystem::temp_directory_path() / "quenz-held2.png";
    test::WritePngSamples(path, 300, 200, 0, 16, [](int, int, int) { return 700u; });
    const Picture picture = win32::LoadPictureFile(path, kCover);
    // Windows renames an open file only if its handle shares deletion. Otherwise this throws and
    // the test fails here.
    std::filesystem::rename(path, moved);
    // The same size and format as the first file, so only the sample value, 9000 against 700,
    // tells which one was read.
    test::WritePngSamples(path, 300, 200, 0, 16, [](int, int, int) { return 9000u; });
    const std::optional<FileRegion> region = ReadRegion(picture, {10, 10, 4, 4});
    ASSERT_TRUE(region);
    EXPECT_EQ(region->samples.front(), 700u);
    std::filesystem::remove(path);
    std::filesystem::remove(moved);
}

// Given up while the decoder reads a large picture: no decoder is left, and
// its end is never reported, not even once another read has come and gone.
TEST(RegionRead, GivenUpLeavesNoDecoderAndNoReport)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quenz-big.png";
    // The samples alone come to 24,000,000 bytes, stored uncompressed. The sum can reach 66980 at
    // the last pixel, so the mask wraps it into 16 bits.
    test::WritePngSamples(path, 4000, 3000, 0, 16,
                          [](int x, int y, int) { return unsigned(x * 7 + y * 13) & 0xFFFF; });
    const Picture picture = win32::LoadPictureFile(path, kCover);
    // Decoders are counted across the whole system, so the checks compare with this number and not
    // with 0.
    const int before = DecodersRunning();
    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // On the heap so that it can be destroyed in the middle of its work, which is how a read is
    // given up.
    auto read =
        std::make_unique<win32::RegionRead>(picture.file, FileRect{3000, 2000, 256, 256},
                                            picture.sampleChannels, [ended] { SetEvent(ended); });
    // Given up once its decoder runs, before it ends.
    bool running = false;
    // Polls without sleeping, so as not to miss a short-lived decoder, and stops as well if the
    // read ends first; running then stays false and the assertion below says so.
    while (!running && WaitForSingleObject(ended, 0) != WAIT_OBJECT_0)
        running = DecodersRunning() > before;
    ASSERT_TRUE(running) << "the read ended before its decoder was seen";
    read.reset();
    // Counted at once, with no waiting, so destroying the read must not return while its decoder
    // is still listed.
    EXPECT_EQ(DecodersRunning(), before);
    // Also gives a late report from the first read time to arrive before the event is looked at.
    const std::optional<FileRegion> next = ReadRegion(picture, {0, 0, 16, 16});
    ASSERT_TRUE(next);
    // In a region 16 wide, sample 17 is the pixel 1,1, whose value is 7 + 13 = 20.
    EXPECT_EQ(next->samples[17], 7u + 13u);
    // The event is manual reset and nothing clears it, so a report made at any moment since the
    // read began would still show here.
    EXPECT_NE(WaitForSingleObject(ended, 0), WAIT_OBJECT_0) << "a read given up was reported";
    CloseHandle(ended);
    std::filesystem::remove(path);
}

} // namespace
} // namespace quenz

// The Windows window's JPEG path without a toolkit: the sizes pictures are
// reduced to and libjpeg's DCT scaling, on the built-in picture itself.
#include "pictures/JpegCore.h"
#include "platform/PlatformError.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <vector>

namespace quenz {

// Found by the assertions' messages through the type's namespace.
std::ostream& operator<<(std::ostream& out, const PixelSize& size);
// Prints a size as 400x300 in a failed assertion; the declaration just above gives this external
// function a prior prototype.
std::ostream& operator<<(std::ostream& out, const PixelSize& size)
{
    return out << size.width << "x" << size.height;
}

namespace {

// Exactly half of the 800x600 sample on both sides, so a decode for it can land on the view's size
// with nothing left over.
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

// The side that hits the view first sets the scale: Wide shrinks by 400/1000, so 200 becomes 80,
// and Tall by 300/1000, so 200 becomes 60. Rounding up keeps a thin side from vanishing:
// OnePixelLine works out at 0.004 and still gets 1. The name of a case becomes part of its test's
// name, so it must be unique and hold no spaces or dashes.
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

// A file that can't be opened gives an empty vector rather than a failure at this point.
std::vector<std::byte> SampleBytes()
{
    // Text mode on Windows would turn CR LF pairs into LF and stop at a 0x1A byte, both of which
    // occur in JPEG data.
    std::ifstream in(QUENZ_SAMPLE_JPEG, std::ios::binary);
    // The extra parentheses around the first iterator matter: without them the line declares a
    // function instead of a vector.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    // std::byte takes no implicit conversion from char, hence the element-wise cast; a negative
    // char keeps its bit pattern, -1 becoming 0xFF.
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
    // An ASSERT, so unusable sample data ends the case here instead of showing up as a decoding
    // error.
    ASSERT_TRUE(LooksLikeJpeg(sample));
    const JpegPixels picture =
        DecodeJpegPixels(sample, GetParam().minCover, JpegPixels::Order::Bgrx);
    // The file's own size is reported whatever scale was decoded.
    EXPECT_EQ(picture.full, (PixelSize{800, 600}));
    EXPECT_EQ(picture.size, GetParam().decoded);
    // One element per pixel, with no padding at the row ends.
    EXPECT_EQ(picture.pixels.size(),
              std::size_t(GetParam().decoded.width) * std::size_t(GetParam().decoded.height));
}

// An eighth of 800x600 is exactly 100x75. A quarter is 200x150, one pixel short of 201x151 on both
// sides, so that case expects the next halving up, 400x300. A 0x0 cover asks for no reduction.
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
    // At 400 pixels a row, index 12345 is column 345 of row 30, well inside the picture.
    const std::uint32_t b = bgrx.pixels[12345];
    const std::uint32_t r = rgbx.pixels[12345];
    // Blue and red trade places between the lowest byte and bits 16 to 23, while green stays in
    // bits 8 to 15. The top byte carries no colour and isn't compared.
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
    // Three ways to fail: a proper start that breaks off, another format's signature, and no bytes
    // at all. Each must end in the same error text.
    for (const auto& bytes : {half, png, std::vector<std::byte>{}}) {
        try {
            DecodeJpegPixels(bytes, kView, JpegPixels::Order::Bgrx);
            // Records the failure without leaving the loop, so the remaining inputs are still
            // tried.
            ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.text(), "Invalid stream format");
        }
    }
    // Only the foreign signature is checked here, since the cut stream still begins as a JPEG
    // does.
    EXPECT_FALSE(LooksLikeJpeg(png));
}

} // namespace
} // namespace quenz

// The pixels both windows hold: shrunk by the mean of the pixels covered,
// weighed by the part covered; enlarged by repeating each pixel; a file
// pixel's colour read from the pixels held.
#include "pictures/Picture.h"

#include <gtest/gtest.h>

namespace quenz {
namespace {

Picture Of(int width, int height, std::vector<std::uint32_t> pixels, bool opaque = true)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    picture.fullSize = {width * 10, height * 10};
    picture.opaque = opaque;
    return picture;
}

struct ResampleCase {
    const char* name;
    Picture held;
    int width;
    int height;
    std::vector<std::uint32_t> expected;
};

class ResampleTest : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleTest, MeansWhenShrinkingRepeatsWhenEnlarging)
{
    const ResampleCase& c = GetParam();
    const Picture resampled = c.held.resampled(c.width, c.height);
    EXPECT_EQ(resampled.width, c.width);
    EXPECT_EQ(resampled.height, c.height);
    EXPECT_EQ(resampled.pixels, c.expected);
    EXPECT_EQ(resampled.fullSize, c.held.fullSize); // still the file's own size
    EXPECT_EQ(resampled.opaque, c.held.opaque);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResampleTest,
    ::testing::Values(
        ResampleCase{"Same", Of(2, 1, {0xFF102030, 0xFF405060}), 2, 1, {0xFF102030, 0xFF405060}},
        ResampleCase{"Twice",
                     Of(2, 1, {0xFF102030, 0xFF405060}),
                     4,
                     2,
                     {0xFF102030, 0xFF102030, 0xFF405060, 0xFF405060, 0xFF102030, 0xFF102030,
                      0xFF405060, 0xFF405060}},
        // Each channel's mean, rounded: (0x10 + 0x41) / 2 = 0x28.8 gives 0x29.
        ResampleCase{"Half",
                     Of(4, 2,
                        {0xFF100000, 0xFF410000, 0xFF0000FF, 0xFF000001, 0xFF100000, 0xFF410000,
                         0xFF0000FF, 0xFF000001}),
                     2,
                     1,
                     {0xFF290000, 0xFF000080}},
        // Each new pixel covers one and a half held ones: the one at the edge
        // counts for half. (2 * 0x00 + 0x30) / 3 = 0x10; (0x30 + 2 * 0x60) / 3 = 0x50.
        ResampleCase{"TwoThirds",
                     Of(3, 1, {0xFF000000, 0xFF000030, 0xFF000060}),
                     2,
                     1,
                     {0xFF000010, 0xFF000050}},
        // Shrunk along one axis, enlarged along the other.
        ResampleCase{"Mixed", Of(2, 1, {0xFF000000, 0xFF00FF00}), 1, 2, {0xFF008000, 0xFF008000}},
        // What an opaque picture's fourth byte holds (Windows leaves it as
        // its decoders do) never reaches the mean: opaque stays opaque.
        ResampleCase{
            "OpaqueIgnoresTheFourthByte", Of(2, 1, {0x00102030, 0x12304050}), 1, 1, {0xFF203040}},
        // Premultiplied, alpha is averaged with the colour: half a red over
        // nothing is a red half as strong, at half the alpha.
        ResampleCase{"TranslucentAveragesAlpha",
                     Of(2, 1, {0xFFFF0000, 0x00000000}, false),
                     1,
                     1,
                     {0x80800000}},
        ResampleCase{"TranslucentTwoThirds",
                     Of(3, 1, {0x30300000, 0x00000000, 0x90009000}, false),
                     2,
                     1,
                     {0x20200000, 0x60006000}},
        ResampleCase{"TranslucentEnlarged",
                     Of(1, 1, {0x40102030}, false),
                     2,
                     2,
                     {0x40102030, 0x40102030, 0x40102030, 0x40102030}}),
    [](const auto& info) { return info.param.name; });

TEST(Resample, NothingToResample)
{
    EXPECT_TRUE(Picture().resampled(800, 600).empty());
    EXPECT_TRUE(Of(2, 1, {1, 2}).resampled(0, 600).empty());
}

struct ColourCase {
    const char* name;
    Picture held;
    int x;
    int y;
    std::uint32_t expected;
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, ReadsTheHeldPixelThatCoversTheFilePixel)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(c.held.colourOfFilePixel(c.x, c.y), c.expected);
}

// Held pixels of a file ten times as large each way.
const Picture Quarters = Of(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});

INSTANTIATE_TEST_SUITE_P(
    Table, ColourTest,
    ::testing::Values(
        ColourCase{"TopLeft", Quarters, 0, 0, 0x102030},
        ColourCase{"LastOfTheFirstHeldPixel", Quarters, 9, 9, 0x102030},
        ColourCase{"FirstOfTheNext", Quarters, 10, 0, 0x405060},
        ColourCase{"BottomRight", Quarters, 19, 19, 0xA0B0C0},
        // Past the file's edge, the held pixel at that edge.
        ColourCase{"BeyondTheEdge", Quarters, 25, -3, 0x405060},
        ColourCase{"OpaqueIgnoresTheFourthByte", Of(1, 1, {0x00102030}), 0, 0, 0x102030},
        // Premultiplied, as held: a colour at half its strength.
        ColourCase{"TranslucentAsHeld", Of(1, 1, {0x80402000}, false), 0, 0, 0x402000},
        ColourCase{"Transparent", Of(1, 1, {0x00000000}, false), 0, 0, 0},
        ColourCase{"Empty", Picture(), 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quenz

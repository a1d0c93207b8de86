// The Windows window's pixels in center pixels: shrunk by the mean of the
// pixels covered, weighed by the part covered; enlarged by repeating each
// pixel.
#include "window/win32/Picture.h"

#include <gtest/gtest.h>

namespace quenz::win32 {
namespace {

Picture Of(int width, int height, std::vector<std::uint32_t> pixels)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    picture.fullSize = {width * 10, height * 10};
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
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResampleTest,
    ::testing::Values(
        ResampleCase{"Same", Of(2, 1, {0x102030, 0x405060}), 2, 1, {0x102030, 0x405060}},
        ResampleCase{
            "Twice",
            Of(2, 1, {0x102030, 0x405060}),
            4,
            2,
            {0x102030, 0x102030, 0x405060, 0x405060, 0x102030, 0x102030, 0x405060, 0x405060}},
        // Each channel's mean, rounded: (0x10 + 0x41) / 2 = 0x28.8 gives 0x29.
        ResampleCase{
            "Half",
            Of(4, 2,
               {0x100000, 0x410000, 0x0000FF, 0x000001, 0x100000, 0x410000, 0x0000FF, 0x000001}),
            2,
            1,
            {0x290000, 0x000080}},
        // Each new pixel covers one and a half held ones: the one at the edge
        // counts for half. (2 * 0x00 + 0x30) / 3 = 0x10; (0x30 + 2 * 0x60) / 3 = 0x50.
        ResampleCase{
            "TwoThirds", Of(3, 1, {0x000000, 0x000030, 0x000060}), 2, 1, {0x000010, 0x000050}},
        // Shrunk along one axis, enlarged along the other.
        ResampleCase{"Mixed", Of(2, 1, {0x000000, 0x00FF00}), 1, 2, {0x008000, 0x008000}}),
    [](const auto& info) { return info.param.name; });

TEST(Resample, NothingToResample)
{
    EXPECT_TRUE(Picture().resampled(800, 600).empty());
    EXPECT_TRUE(Of(2, 1, {1, 2}).resampled(0, 600).empty());
}

} // namespace
} // namespace quenz::win32

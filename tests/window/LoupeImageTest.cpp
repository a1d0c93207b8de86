// The loupe's picture: the pixels around the center six times over, the
// center pixel itself uncovered and framed by the crosshair, grey off the
// picture, a black border.
#include "window/LoupeImage.h"

#include <gtest/gtest.h>
#include <string>

namespace quenz {
namespace {

using namespace loupe;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlack = 0xFF000000;

// Each pixel of an 800x600 picture has a colour of its own.
std::uint32_t ColourOf(int x, int y)
{
    return 0xFF000000u | std::uint32_t(x * 1000 + y);
}

std::optional<std::uint32_t> PictureAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return std::nullopt;
    return ColourOf(x, y) & 0xFFFFFF; // the top byte is the loupe's to set
}

// What a cell of the loupe shows: the pixel it stands for, or grey.
std::uint32_t Expected(int x, int y)
{
    return PictureAt(x, y) ? ColourOf(x, y) : kGrey;
}

class LoupeImageTest : public ::testing::TestWithParam<CenterPoint> {};

TEST_P(LoupeImageTest, CellsCrosshairAndBorder)
{
    const CenterPoint c = GetParam();
    const std::vector<std::uint32_t> image = Image(PictureAt, c);
    ASSERT_EQ(image.size(), std::size_t(Side * Side));
    const auto at = [&image](int x, int y) { return image[std::size_t(y) * Side + x]; };

    // The center pixel: all of its cell, whatever the crosshair.
    const LayoutRect cell = CenterCell();
    EXPECT_EQ(cell, (LayoutRect{61, 61, 6, 6}));
    for (int y = cell.top; y <= cell.bottom(); ++y)
        for (int x = cell.left; x <= cell.right(); ++x)
            ASSERT_EQ(at(x, y), ColourOf(c.x, c.y)) << "unit " << x << ',' << y;
    // Framed in red one unit outside it.
    for (const auto& [x, y] : {std::pair{cell.left - 1, cell.top - 1},
                               {cell.right() + 1, cell.top},
                               {cell.left, cell.bottom() + 1},
                               {cell.right() + 1, cell.bottom() + 1}})
        EXPECT_EQ(at(x, y), kRed) << "frame at " << x << ',' << y;

    // The crosshair along the middle row and column, out to the border,
    // leaving the center's neighbours showing but for their far edge.
    const int mid = cell.left + Zoom / 2;
    for (const int along :
         {Border, Border + 10, cell.left - Zoom, cell.right() + Zoom + 1, Side - Border - 1}) {
        EXPECT_EQ(at(along, mid), kRed) << "across at " << along;
        EXPECT_EQ(at(mid, along), kRed) << "down at " << along;
    }
    EXPECT_EQ(at(mid, cell.top - 3), Expected(c.x, c.y - 1));
    EXPECT_EQ(at(mid, cell.bottom() + 3), Expected(c.x, c.y + 1));
    EXPECT_EQ(at(cell.left - 3, mid), Expected(c.x - 1, c.y));
    EXPECT_EQ(at(cell.right() + 3, mid), Expected(c.x + 1, c.y));

    // Every other cell shows its own pixel, grey off the picture (the frame
    // around the center cell takes a corner of its diagonal neighbours).
    for (int row = 0; row < Span; ++row)
        for (int column = 0; column < Span; ++column) {
            if (row == Span / 2 || column == Span / 2)
                continue;
            const int x = Border + column * Zoom;
            const int y = Border + row * Zoom;
            const std::uint32_t want = Expected(c.x - Span / 2 + column, c.y - Span / 2 + row);
            ASSERT_EQ(at(x + 1, y + 1), want) << "cell " << column << ',' << row;
            ASSERT_EQ(at(x + Zoom - 2, y + Zoom - 2), want) << "cell " << column << ',' << row;
        }

    for (int along = 0; along < Side; ++along) {
        ASSERT_EQ(at(along, 0), kBlack);
        ASSERT_EQ(at(along, Side - 1), kBlack);
        ASSERT_EQ(at(0, along), kBlack);
        ASSERT_EQ(at(Side - 1, along), kBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Centers, LoupeImageTest,
                         ::testing::Values(CenterPoint{400, 300}, CenterPoint{0, 0},
                                           CenterPoint{799, 599}, CenterPoint{13, 587},
                                           CenterPoint{5, 2}),
                         [](const auto& info) {
                             return "At" + std::to_string(info.param.x) + "_" +
                                    std::to_string(info.param.y);
                         });

} // namespace
} // namespace quenz

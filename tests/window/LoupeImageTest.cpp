// The loupe's picture: the file pixels around the mark six times over, the
// marked pixels themselves uncovered and outlined, ticks at the border along
// the mark's row and column, grey off the picture, a black border.
#include "window/LoupeImage.h"

#include <cstdlib>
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

struct Case {
    const char* name;
    FileRect mark;
};

class LoupeImageTest : public ::testing::TestWithParam<Case> {};

TEST_P(LoupeImageTest, CellsOutlineCrosshairAndBorder)
{
    const FileRect mark = GetParam().mark;
    const std::vector<std::uint32_t> image = Image(PictureAt, mark);
    ASSERT_EQ(image.size(), std::size_t(Side * Side));
    const auto at = [&image](int x, int y) { return image[std::size_t(y) * Side + x]; };
    const FileRect shown = ShownPixels(mark);
    const auto pixelOf = [&](int unitX, int unitY) {
        return Expected(shown.left + (unitX - Border) / Zoom, shown.top + (unitY - Border) / Zoom);
    };

    // The marked pixels: every unit of their cells as the file has them,
    // whatever the crosshair; the mark in the middle of what is shown.
    const LayoutRect marked = MarkCells(mark);
    if (mark.width <= Span && mark.height <= Span) {
        EXPECT_EQ(marked.width, mark.width * Zoom);
        EXPECT_EQ(marked.height, mark.height * Zoom);
        EXPECT_LE(std::abs((marked.left - Border) - (Side - Border - 1 - marked.right())), Zoom);
        EXPECT_LE(std::abs((marked.top - Border) - (Side - Border - 1 - marked.bottom())), Zoom);
    }
    for (int y = marked.top; y <= marked.bottom(); ++y)
        for (int x = marked.left; x <= marked.right(); ++x) {
            ASSERT_EQ(at(x, y), pixelOf(x, y)) << "unit " << x << ',' << y;
            const int fileX = shown.left + (x - Border) / Zoom;
            const int fileY = shown.top + (y - Border) / Zoom;
            ASSERT_TRUE(mark.contains(fileX, fileY)) << fileX << ',' << fileY;
        }
    // Outlined in red one unit outside them, inside the black border.
    const LayoutRect outline = marked.grown(1);
    for (int x = std::max(outline.left, 1); x <= std::min(outline.right(), Side - 2); ++x) {
        if (outline.top >= Border)
            EXPECT_EQ(at(x, outline.top), kRed) << "outline at " << x;
        if (outline.bottom() < Side - Border)
            EXPECT_EQ(at(x, outline.bottom()), kRed) << "outline at " << x;
    }

    // Ticks along the mark's middle row and column, two cells in from the
    // border and never nearer than a cell to the mark; the pixels between
    // them and the mark show as the file has them.
    const int midX = marked.left + marked.width / 2;
    const int midY = marked.top + marked.height / 2;
    const int tickEnd = Border + 2 * Zoom - 1;
    for (const int in : {Border, tickEnd})
        if (in <= marked.left - Zoom && in <= marked.top - Zoom) {
            EXPECT_EQ(at(in, midY), kRed) << "tick across at " << in;
            EXPECT_EQ(at(Side - 1 - in, midY), kRed) << "tick across at " << Side - 1 - in;
            EXPECT_EQ(at(midX, in), kRed) << "tick down at " << in;
            EXPECT_EQ(at(midX, Side - 1 - in), kRed) << "tick down at " << Side - 1 - in;
        }
    for (int x = tickEnd + 1; x < marked.left - 1; ++x)
        ASSERT_EQ(at(x, midY), pixelOf(x, midY)) << "no crosshair over the file at " << x;
    for (int y = tickEnd + 1; y < marked.top - 1; ++y)
        ASSERT_EQ(at(midX, y), pixelOf(midX, y)) << "no crosshair over the file at " << y;

    // Every cell away from the mark's rows and columns shows its own pixel,
    // grey off the picture.
    for (int row = 0; row < Span; ++row)
        for (int column = 0; column < Span; ++column) {
            const int x = Border + column * Zoom;
            const int y = Border + row * Zoom;
            if ((x + Zoom > outline.left && x <= outline.right()) ||
                (y + Zoom > outline.top && y <= outline.bottom()))
                continue;
            const std::uint32_t want = Expected(shown.left + column, shown.top + row);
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

// One pixel, as for an 800x600 picture: the cell in the middle, as always.
TEST(LoupeImage, OnePixelMarkIsTheMiddleCell)
{
    EXPECT_EQ(CenterCell(), (LayoutRect{61, 61, 6, 6}));
    EXPECT_EQ(MarkCells({400, 300, 1, 1}), CenterCell());
    EXPECT_EQ(ShownPixels({400, 300, 1, 1}), (FileRect{390, 290, 21, 21}));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, LoupeImageTest,
    ::testing::Values(Case{"Middle", {400, 300, 1, 1}}, Case{"TopLeft", {0, 0, 1, 1}},
                      Case{"BottomRight", {799, 599, 1, 1}}, Case{"NearCorner", {13, 587, 1, 1}},
                      Case{"NearEdge", {5, 2, 1, 1}}, Case{"ThreeByThree", {336, 400, 3, 3}},
                      Case{"TwoByThree", {10, 10, 2, 3}}, Case{"TenByTen", {100, 100, 10, 10}},
                      Case{"SevenBySix", {795, 0, 7, 6}}, Case{"WiderThanShown", {50, 50, 30, 25}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

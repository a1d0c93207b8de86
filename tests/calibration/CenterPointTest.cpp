/*
 * Checks the conversion between a frame's position in layout units and a center in picture pixels,
 * in both directions, along with the center's text form and its bounds. At the origin the center
 * is 400,300 and one unit of movement is two pixels, so x is 400 + 2 * (left - origin.left), and y
 * likewise from 300 and top. Tables of inputs and expected results drive nearly all the tests;
 * some rows also go back through the inverse conversion.
 */
#include "calibration/CenterPoint.h"

#include <gtest/gtest.h>
#include <limits>

namespace quenz {
namespace {

// The ends of the 32-bit range, for the rows about wrapping, parsing limits and bounds.
constexpr auto Min32 = std::numeric_limits<std::int32_t>::min();
constexpr auto Max32 = std::numeric_limits<std::int32_t>::max();

// The frame's starting position in the window layout, in layout units.
constexpr FramePoint LayoutOrigin{188, 103};

// One row: a frame now at left, top that started from origin, with the center and text it must
// give. The name becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
struct FrameCase {
    const char* name;
    FramePoint origin;
    std::int32_t left;
    std::int32_t top;
    CenterPoint center;
    const char* text;
};

class CenterFromFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CenterFromFrameTest, GivesCenterAndItsText)
{
    const FrameCase& c = GetParam();
    const CenterPoint center = CenterFromFrame(c.origin, c.left, c.top);
    EXPECT_EQ(center, c.center);
    EXPECT_EQ(CenterText(center.x, center.y), c.text);
}

// From 188 to 198 is 10 units, so x is 400 + 20 = 420; from 103 to 98 is -5, so y is 300 - 10 =
// 290. In the last row Max32 - Min32 wraps to -1, giving 398, and Min32 - Max32 wraps to 1, giving
// 302.
INSTANTIATE_TEST_SUITE_P(
    Table, CenterFromFrameTest,
    ::testing::Values(
        FrameCase{"AtStart", LayoutOrigin, 188, 103, {400, 300}, "400,300"},
        FrameCase{"RightTenUpFive", LayoutOrigin, 198, 98, {420, 290}, "420,290"},
        // The window keeps the frame on the view; the arithmetic itself does not.
        FrameCase{"Left250GoesNegative", LayoutOrigin, -62, 103, {-100, 300}, "-100,300"},
        FrameCase{"PastBottomRightIsNotClamped", LayoutOrigin, 588, 403, {1200, 900}, "1200,900"},
        FrameCase{"OneUnitIsTwoPixels", LayoutOrigin, 189, 104, {402, 302}, "402,302"},
        // Only the movement counts, not where the origin is.
        FrameCase{"OtherOriginAtRest", {-7, 9000}, -7, 9000, {400, 300}, "400,300"},
        // Positions no screen reaches still give defined 32-bit results.
        FrameCase{"ExtremeMovesWrapIn32Bits", {Min32, Max32}, Max32, Min32, {398, 302}, "398,302"}),
    [](const auto& info) { return info.param.name; });

struct TextCase {
    std::int32_t x;
    std::int32_t y;
    const char* text;
};

TEST(CenterText, PlainDecimalWithoutGroupingOrBlanks)
{
    const TextCase cases[] = {
        {0, 0, "0,0"},
        {-1, -1, "-1,-1"},
        {1000000, 25, "1000000,25"},
        {Min32, Max32, "-2147483648,2147483647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenterText(c.x, c.y), c.text) << c.x << ',' << c.y;
}

TEST(CenterText, DefaultTextMatchesDefaultCenter)
{
    // Keeps the default text in step with the two default numbers, which are separate constants.
    EXPECT_EQ(CenterText(DefaultCenterX, DefaultCenterY), kDefaultCenterText);
}

// An empty center means that the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<CenterPoint> center;
};

class ParseCenterTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCenterTextTest, AcceptsTwoWholeNumbersOnly)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseCenterText(c.text), c.center) << c.text;
}

// Blanks around either number and leading zeros are dropped, -0 is 0, and both ends of the 32-bit
// range are still accepted.
INSTANTIATE_TEST_SUITE_P(Accepted, ParseCenterTextTest,
                         ::testing::Values(ParseCase{"400,300", CenterPoint{400, 300}},
                                           ParseCase{"400, 300", CenterPoint{400, 300}},
                                           ParseCase{"  -100 ,  300  ", CenterPoint{-100, 300}},
                                           ParseCase{"-0,007", CenterPoint{0, 7}},
                                           ParseCase{"2147483647,-2147483648",
                                                     CenterPoint{Max32, Min32}}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ParseCenterTextTest,
    ::testing::Values(
        // Not two pieces.
        ParseCase{"", std::nullopt}, ParseCase{"400", std::nullopt},
        ParseCase{"400,300,", std::nullopt}, ParseCase{"400,,300", std::nullopt},
        ParseCase{"400\uFF0C300", std::nullopt}, // full-width comma
        // Empty pieces.
        ParseCase{",", std::nullopt}, ParseCase{"400,", std::nullopt},
        ParseCase{",300", std::nullopt}, ParseCase{" , ", std::nullopt},
        // Not whole numbers in plain form.
        ParseCase{"abc,def", std::nullopt}, ParseCase{"+400,300", std::nullopt},
        ParseCase{"- 400,300", std::nullopt}, ParseCase{"4 00,300", std::nullopt},
        ParseCase{"400.5,300", std::nullopt}, ParseCase{"4e2,300", std::nullopt},
        ParseCase{"0x10,300", std::nullopt}, ParseCase{"400,3O0", std::nullopt},
        ParseCase{"\uFF14\uFF10\uFF10,300", std::nullopt}, // full-width digits
        ParseCase{"-,300", std::nullopt},
        // Only U+0020 counts as a blank; a line break could add lines to the file.
        ParseCase{"400,\t300", std::nullopt}, ParseCase{"400,300\n", std::nullopt},
        ParseCase{"400,300\nx0=1", std::nullopt}, ParseCase{"400\u00A0,300", std::nullopt},
        // Beyond 32 bits.
        ParseCase{"2147483648,300", std::nullopt}, ParseCase{"400,-2147483649", std::nullopt},
        ParseCase{"400,99999999999999999999", std::nullopt}));

TEST(ParseCenterText, ReadsBackEveryTextTheFrameGives)
{
    // The two extremes wrap: for Min32, 2 * (left - 188) + 400 comes to 24 in 32 bits, and for
    // Max32 to 22. So even these give a text the parser can read.
    for (const std::int32_t left : {Min32, -66, 188, 5000, Max32}) {
        const CenterPoint center = CenterFromFrame(LayoutOrigin, left, 103);
        EXPECT_EQ(ParseCenterText(CenterText(center.x, center.y)), center) << left;
    }
}

struct PlaceCase {
    CenterPoint center;
    FramePoint frame;
};

// Left is 188 + (x - 400) / 2 and top is 103 + (y - 300) / 2, each rounded to a whole unit. The
// position is what goes to even, not the movement: 301 puts the top at 103.5, which becomes 104,
// where rounding the movement of 0.5 to even would leave 103.
TEST(FrameFromCenter, NearestUnitTiesToEvenAndBackAgain)
{
    const PlaceCase cases[] = {
        {{400, 300}, {188, 103}},
        {{404, 296}, {190, 101}},
        {{600, 450}, {288, 178}},
        {{0, 0}, {-12, -47}},
        {{798, 598}, {387, 252}},
        {{799, 599}, {388, 252}},
        // Half a unit goes to the even position: 188.5 to 188, 189.5 to 190.
        {{401, 301}, {188, 104}},
        {{403, 299}, {190, 102}},
        {{397, 305}, {186, 106}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameFromCenter(LayoutOrigin, c.center), c.frame)
            << c.center.x << ',' << c.center.y;
        // Only even centers lie on a whole unit and survive the way back; 401 goes to 188, which
        // gives 400.
        if (c.center.x % 2 == 0 && c.center.y % 2 == 0) {
            EXPECT_EQ(CenterFromFrame(LayoutOrigin, c.frame.left, c.frame.top), c.center);
        }
    }
}

TEST(CenterInPicture, ZeroTo799AndZeroTo599)
{
    // The upper ends are exclusive: 799 is inside and 800 is not. One coordinate outside is enough
    // to fail.
    const std::pair<CenterPoint, bool> cases[] = {
        {{0, 0}, true},      {{799, 599}, true},      {{400, 300}, true}, {{-1, 0}, false},
        {{800, 0}, false},   {{0, 600}, false},       {{0, -1}, false},   {{Min32, 0}, false},
        {{0, Max32}, false}, {{Max32, Min32}, false},
    };
    for (const auto& [center, inside] : cases)
        EXPECT_EQ(CenterInPicture(center), inside) << center.x << ',' << center.y;
}

// The bounds are the drawn picture's, two center pixels to a layout unit; the
// default is the whole 800x600 the command line checks against.
TEST(CenterInPicture, WithinTheDrawnPicturesOwnBounds)
{
    EXPECT_EQ(CenterBounds{}, BoundsOfDrawnPicture(400, 300));
    // Each side is doubled: 225 by 300 units are 450 by 600 center pixels.
    EXPECT_EQ(BoundsOfDrawnPicture(225, 300), (CenterBounds{450, 600}));
    EXPECT_EQ(BoundsOfDrawnPicture(400, 225), (CenterBounds{800, 450}));
    // Bounds of 1x1 hold the single point 0,0; empty bounds hold nothing, not even that.
    const struct {
        CenterBounds bounds;
        CenterPoint center;
        bool inside;
    } cases[] = {
        {{450, 600}, {449, 599}, true}, {{450, 600}, {450, 0}, false},
        {{450, 600}, {0, 600}, false},  {{450, 600}, {-1, 0}, false},
        {{800, 450}, {799, 449}, true}, {{800, 450}, {0, 450}, false},
        {{1, 1}, {0, 0}, true},         {{0, 0}, {0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenterInPicture(c.center, c.bounds), c.inside)
            << c.bounds.width << 'x' << c.bounds.height << ' ' << c.center.x << ',' << c.center.y;
}

} // namespace
} // namespace quenz

// The window's model in tables: standard C++, no window.
#include "platform/Text.h"
#include "window/CenterState.h"
#include "window/FrameShape.h"
#include "window/Geometry.h"
#include "window/Layout.h"
#include "window/LoupePlacement.h"
#include "window/Readout.h"
#include "window/SavedValuesText.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace quenz {

// These four printers give GoogleTest readable values in failure messages. It finds them by
// argument-dependent lookup, so they stand in quenz beside the types they print. In the unnamed
// namespace below, the case printers of the same name would hide them from plain lookup, and such
// a lookup would not reach them there either.
std::ostream& operator<<(std::ostream& out, const LayoutPoint& p)
{
    return out << p.x << ',' << p.y;
}
std::ostream& operator<<(std::ostream& out, const LayoutSize& s)
{
    return out << s.width << 'x' << s.height;
}
std::ostream& operator<<(std::ostream& out, const LayoutRect& r)
{
    return out << r.left << ',' << r.top << ',' << r.width << ',' << r.height;
}
std::ostream& operator<<(std::ostream& out, const CenterPoint& c)
{
    return out << c.x << ',' << c.y;
}

namespace {

// By the numbers in the tables the view is 400 by 300 layout units with its corner at 88,28. Its
// last column is therefore 487 and its last row 327, and the expected frame positions below all
// rest on that.
const LayoutRect View = layout::PictureView;

struct DrawnCase {
    FileSize picture;
    LayoutSize drawn;
};

// Without a printer GoogleTest would show a failing parameter as raw bytes. The picture's size is
// enough to tell the rows of this table apart.
std::ostream& operator<<(std::ostream& out, const DrawnCase& c)
{
    return out << c.picture.width << "x" << c.picture.height;
}

class DrawnPictureSizeTest : public ::testing::TestWithParam<DrawnCase> {};

// The side that limits is scaled to the box exactly and the other one is cut down to a whole unit:
// 401x300 becomes 400 wide and 300*400/401 = 299.25, so 299 high. A very thin picture may lose a
// side altogether, as 3x1000 gives 0.9 and so 0 wide. With a side of 0 to begin with, the result
// is 0x0, not 0x300.
TEST_P(DrawnPictureSizeTest, ShrinksProportionallyWithTruncationNeverEnlarges)
{
    // The box is written out here, so the table holds whatever size the view has.
    EXPECT_EQ(DrawnPictureSize(GetParam().picture, LayoutSize{400, 300}), GetParam().drawn);
}

// 500x450 shows why fitting the width alone won't do: 400 wide would make it 360 high, over the
// 300 allowed, so the height decides and the width is 500*300/450 = 333.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawnPictureSizeTest,
    ::testing::Values(DrawnCase{{800, 600}, {400, 300}}, DrawnCase{{1600, 1200}, {400, 300}},
                      DrawnCase{{400, 300}, {400, 300}}, DrawnCase{{400, 200}, {400, 200}},
                      DrawnCase{{100, 50}, {100, 50}}, DrawnCase{{1000, 200}, {400, 80}},
                      DrawnCase{{200, 1000}, {60, 300}}, DrawnCase{{401, 300}, {400, 299}},
                      DrawnCase{{400, 301}, {398, 300}}, DrawnCase{{1000, 1000}, {300, 300}},
                      // Wider than tall but too tall after fitting the width.
                      DrawnCase{{500, 450}, {333, 300}}, DrawnCase{{3, 1000}, {0, 300}},
                      DrawnCase{{0, 0}, {0, 0}}, DrawnCase{{0, 500}, {0, 0}},
                      DrawnCase{{600, 800}, {225, 300}}, DrawnCase{{1920, 1080}, {400, 225}}));

// The limits follow from a 200x150 frame whose middle is 100,75 from its corner. The middle may
// lie on columns 88 to 487 and rows 28 to 327, so the corner may lie on -12 to 387 and -47 to 252.
// Each axis stops separately: a corner wanted at -13,103 keeps its 103. Half of INT_MAX is far off
// the view yet leaves room to add the frame's width without overflowing an int.
TEST(KeepMiddleOnPicture, MiddleStopsOnTheBorderPixels)
{
    const struct {
        LayoutPoint wanted;
        LayoutPoint kept;
    } cases[] = {
        {{188, 103}, {188, 103}}, {{-12, -47}, {-12, -47}},    {{387, 252}, {387, 252}},
        {{-13, 103}, {-12, 103}}, {{388, 103}, {387, 103}},    {{188, -48}, {188, -47}},
        {{188, 253}, {188, 252}}, {{-5000, 9000}, {-12, 252}}, {{INT_MAX / 2, 0}, {387, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepMiddleOnPicture({c.wanted.x, c.wanted.y, 200, 150}, View), c.kept)
            << c.wanted;
    // A portrait picture drawn 225x300 from the view's corner.
    const LayoutRect portrait{88, 28, 225, 300};
    // The limit is the picture's edge, not the view's: the last column is 88 + 225 - 1 = 312, so
    // the corner stops at 212. A frame already there must stay, or repeated drags against the edge
    // would make it creep.
    EXPECT_EQ(KeepMiddleOnPicture({400, 103, 200, 150}, portrait), (LayoutPoint{212, 103}));
    EXPECT_EQ(KeepMiddleOnPicture({212, 103, 200, 150}, portrait), (LayoutPoint{212, 103}));
}

// Steps are counted in center pixels, of which two make one layout unit, so a plain step is half a
// unit on screen. Up is negative because y grows downwards.
TEST(NudgeStep, OnePicturePixelTenWithShiftAlongOneAxis)
{
    EXPECT_EQ(NudgeStep(Arrow::Left, false), (CenterStep{-1, 0}));
    EXPECT_EQ(NudgeStep(Arrow::Right, false), (CenterStep{1, 0}));
    EXPECT_EQ(NudgeStep(Arrow::Up, false), (CenterStep{0, -1}));
    EXPECT_EQ(NudgeStep(Arrow::Down, false), (CenterStep{0, 1}));
    EXPECT_EQ(NudgeStep(Arrow::Left, true), (CenterStep{-10, 0}));
    EXPECT_EQ(NudgeStep(Arrow::Down, true), (CenterStep{0, 10}));
}

// The pictures the tables use, by the size they are drawn at.
constexpr LayoutSize FourThree{400, 300};
// The center's bounds are twice the drawn size, so this one allows centers 0 to 449 across and 0
// to 599 down.
constexpr LayoutSize Portrait{225, 300};  // 600x800
// Its bounds are 800x450, so the last row a center can take is 449.
constexpr LayoutSize Landscape{400, 225}; // 16:9

// The drawn size has to be set first, since the bounds that place, nudge and dragFrameTo keep to
// come from it. The center then stands at 400,300 for the sizes above, which all contain it.
CenterState StateFor(LayoutSize drawn)
{
    CenterState state;
    state.setDrawnSize(drawn);
    return state;
}

// The center is in center pixels and the frame's corner in layout units, so each row pins both
// sides of the conversion: corner = view corner + center / 2 - half the frame. For 414 across that
// is 88 + 207 - 100 = 195.
struct NudgeCase {
    const char* name;
    LayoutSize drawn;
    CenterPoint from;
    CenterStep step;
    CenterPoint to;
    LayoutPoint frame;
};

std::ostream& operator<<(std::ostream& out, const NudgeCase& c)
{
    return out << c.name;
}

class NudgeTest : public ::testing::TestWithParam<NudgeCase> {};

// An odd center falls between two frame positions, so the frame can't give the center back. The
// state has to keep the center itself, or single steps would be lost to rounding.
TEST_P(NudgeTest, MovesOnePixelOnItsAxisAndTheFrameToTheNearestPosition)
{
    const NudgeCase& c = GetParam();
    CenterState state = StateFor(c.drawn);
    // A refused place would leave the center at home and the rest of the case would check a
    // different move, so the test stops here.
    ASSERT_TRUE(state.place(c.from));
    // The returned center and the stored one are compared separately, because a caller may use
    // either.
    EXPECT_EQ(state.nudge(c.step), c.to);
    EXPECT_EQ(state.center(), c.to);
    EXPECT_EQ(state.frame().topLeft(), c.frame);
    EXPECT_EQ(state.frame().size(), (LayoutSize{200, 150}));
}

// On an odd center two frame positions are equally near, and the frame stays if it is already on
// one of them. From 412 the frame is at 194; both 413 (206.5 units into the view) and 411 (205.5)
// keep it there. From 413 to 414 the middle is exactly 207 units in and the frame moves to 195.
// The names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NudgeTest,
    ::testing::Values(
        // Odd and even, on both axes; the other axis stays.
        NudgeCase{"OddRight", FourThree, {413, 287}, {1, 0}, {414, 287}, {195, 96}},
        NudgeCase{"OddLeft", FourThree, {413, 287}, {-1, 0}, {412, 287}, {194, 96}},
        NudgeCase{"OddDown", FourThree, {413, 287}, {0, 1}, {413, 288}, {194, 97}},
        NudgeCase{"OddUp", FourThree, {413, 287}, {0, -1}, {413, 286}, {194, 96}},
        NudgeCase{"EvenRight", FourThree, {412, 286}, {1, 0}, {413, 286}, {194, 96}},
        NudgeCase{"EvenLeft", FourThree, {412, 286}, {-1, 0}, {411, 286}, {194, 96}},
        NudgeCase{"EvenDown", FourThree, {412, 286}, {0, 1}, {412, 287}, {194, 96}},
        NudgeCase{"EvenUp", FourThree, {412, 286}, {0, -1}, {412, 285}, {194, 96}},
        NudgeCase{"ShiftRight", FourThree, {400, 300}, {10, 0}, {410, 300}, {193, 103}},
        NudgeCase{"ShiftUpOdd", FourThree, {401, 301}, {0, -10}, {401, 291}, {188, 98}},
        // Each edge stops the center on the picture's last pixel, the frame
        // with its middle on the drawn picture.
        NudgeCase{"StopsLeft", FourThree, {0, 300}, {-1, 0}, {0, 300}, {-12, 103}},
        NudgeCase{"StopsTop", FourThree, {400, 5}, {0, -10}, {400, 0}, {188, -47}},
        NudgeCase{"StopsRight", FourThree, {795, 300}, {10, 0}, {799, 300}, {387, 103}},
        NudgeCase{"StopsBottom", FourThree, {400, 599}, {0, 1}, {400, 599}, {188, 252}},
        NudgeCase{"PortraitStopsRight", Portrait, {445, 300}, {10, 0}, {449, 300}, {212, 103}},
        NudgeCase{"LandscapeStopsBottom", Landscape, {400, 445}, {0, 10}, {400, 449}, {188, 177}}),
    [](const auto& info) { return info.param.name; });

// A drag works the other way round from a nudge: the frame's corner is given, and the center
// follows from where the frame comes to rest.
struct DragCase {
    const char* name;
    LayoutSize drawn;
    LayoutPoint wanted; // the frame's top-left
    CenterPoint center;
    LayoutPoint frame;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c)
{
    return out << c.name;
}

class DragTest : public ::testing::TestWithParam<DragCase> {};

// The wanted corner is first held to the picture and the center is then twice the middle's
// distance from the view's corner. For 198,98 that is (198 + 100 - 88) * 2 = 420 and (98 + 75 -
// 28) * 2 = 290.
TEST_P(DragTest, StopsWithTheMiddleOnTheDrawnPicture)
{
    const DragCase& c = GetParam();
    CenterState state = StateFor(c.drawn);
    EXPECT_EQ(state.dragFrameTo(c.wanted), c.center);
    EXPECT_EQ(state.frame().topLeft(), c.frame);
    EXPECT_TRUE(CenterInPicture(state.center(), state.bounds()));
}

// A dragged center is always even, so the far edges end one short of what a nudge or a typed
// center can reach: 798 rather than 799, and 598 rather than 599. The corner at the edge is the
// same for both, 387 or 252, as the odd pixel shares its frame position.
INSTANTIATE_TEST_SUITE_P(
    Table, DragTest,
    ::testing::Values(DragCase{"AtRest", FourThree, {188, 103}, {400, 300}, {188, 103}},
                      DragCase{"TwoPixelsAUnit", FourThree, {198, 98}, {420, 290}, {198, 98}},
                      DragCase{"FourThreeLeft", FourThree, {-900, 103}, {0, 300}, {-12, 103}},
                      DragCase{"FourThreeRight", FourThree, {900, 103}, {798, 300}, {387, 103}},
                      DragCase{"FourThreeUp", FourThree, {188, -900}, {400, 0}, {188, -47}},
                      DragCase{"FourThreeDown", FourThree, {188, 900}, {400, 598}, {188, 252}},
                      DragCase{"PortraitRight", Portrait, {900, 103}, {448, 300}, {212, 103}},
                      DragCase{"PortraitLeft", Portrait, {-900, 103}, {0, 300}, {-12, 103}},
                      DragCase{"PortraitDown", Portrait, {188, 900}, {400, 598}, {188, 252}},
                      DragCase{"PortraitUpRight", Portrait, {900, -900}, {448, 0}, {212, -47}},
                      DragCase{"LandscapeDown", Landscape, {188, 900}, {400, 448}, {188, 177}},
                      DragCase{"LandscapeRight", Landscape, {900, 103}, {798, 300}, {387, 103}},
                      DragCase{"LandscapeUpLeft", Landscape, {-900, -900}, {0, 0}, {-12, -47}}),
    [](const auto& info) { return info.param.name; });

// Unlike a drag or a nudge, place does not move a bad value to the edge: it answers false and
// leaves the center as it was. The bounds are exclusive, so with 450 columns 449 is taken and 450
// refused, though 450 would fit a wider picture.
TEST(CenterState, TypedCentersOnThePictureOnlyAndExactly)
{
    CenterState portrait = StateFor(Portrait);
    EXPECT_EQ(portrait.bounds(), (CenterBounds{450, 600}));
    EXPECT_FALSE(portrait.place({450, 300}));
    EXPECT_FALSE(portrait.place({600, 300}));
    // After two refused values the center is still the one from the start.
    EXPECT_EQ(portrait.center(), (CenterPoint{400, 300}));
    EXPECT_TRUE(portrait.place({449, 599}));
    EXPECT_EQ(portrait.center(), (CenterPoint{449, 599}));
    EXPECT_EQ(portrait.frame().topLeft(), (LayoutPoint{212, 252}));

    CenterState landscape = StateFor(Landscape);
    EXPECT_FALSE(landscape.place({400, 450}));
    EXPECT_TRUE(landscape.place({799, 449}));

    CenterState fourThree = StateFor(FourThree);
    EXPECT_TRUE(fourThree.place({799, 599}));
    EXPECT_EQ(fourThree.frame().topLeft(), (LayoutPoint{387, 252}));
    EXPECT_FALSE(fourThree.place({800, 0}));
    EXPECT_FALSE(fourThree.place({0, -1}));
}

// The drag comes first so that restore has something to undo. On the tiny picture the bounds are
// 200x100, so home is out of reach and the center goes to the last pixel, 199,99, instead of being
// refused as place would do.
TEST(CenterState, RestoreGoesHomeAndStaysOnATinyPicture)
{
    CenterState state = StateFor(FourThree);
    state.dragFrameTo({10, 10});
    EXPECT_EQ(state.restore(), (CenterPoint{400, 300}));
    EXPECT_EQ(state.frame(), layout::FrameHome);
    // A picture drawn 100x50 cannot hold 400,300: the center stops on it.
    CenterState tiny = StateFor({100, 50});
    EXPECT_EQ(tiny.restore(), (CenterPoint{199, 99}));
}

// The point is where the frame's middle should go, in layout units: 300,200 puts the corner at 300
// - 100 = 200 and 200 - 75 = 125, and the center at (300 - 88) * 2 = 424 and (200 - 28) * 2 = 344.
// On the portrait picture 400 lies past its last column, so the middle stops at 312 and the center
// at 448.
TEST(CenterState, DoubleClickPutsTheMiddleThereAsADragWould)
{
    CenterState state = StateFor(FourThree);
    EXPECT_EQ(state.moveFrameMiddleTo({300, 200}), (CenterPoint{424, 344}));
    EXPECT_EQ(state.frame().topLeft(), (LayoutPoint{200, 125}));
    CenterState portrait = StateFor(Portrait);
    EXPECT_EQ(portrait.moveFrameMiddleTo({400, 200}), (CenterPoint{448, 344}));
}

// Fractions matter here, because half a unit is a whole center pixel: 88.5 gives 1 and 312.5 gives
// 449, an odd value no drag yields. The far edge is exclusive, so 313 = 88 + 225 is already off.
// 87.9 must be refused before it is cut to a whole number, since -0.2 would become 0 and pass for
// the first column.
TEST(CenterState, CenterUnderThePointerOnlyOverTheDrawnPicture)
{
    const CenterState portrait = StateFor(Portrait);
    const struct {
        double x, y;
        std::optional<CenterPoint> center;
    } cases[] = {
        {88, 28, CenterPoint{0, 0}},         {88.5, 28.5, CenterPoint{1, 1}},
        {312.5, 100, CenterPoint{449, 144}}, {313, 100, std::nullopt},
        {87.9, 100, std::nullopt},           {100, 328, std::nullopt},
        {100, 327.9, CenterPoint{24, 599}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portrait.centerUnder(c.x, c.y), c.center) << c.x << ',' << c.y;
}

// Whatever the frame's place, its drawing and its handle stay in the view.
TEST(FrameShape, NothingLeavesTheView)
{
    // The ranges are the corner positions KeepMiddleOnPicture allows on the full view, from mostly
    // off the top left to mostly off the bottom right.
    for (int top = -47; top <= 252; top += 13) {
        for (int left = -12; left <= 387; left += 17) {
            const LayoutRect frame{left, top, 200, 150};
            // A part equal to its own intersection with the view lies wholly inside it.
            for (const LayoutRect& part : FrameDrawingArea(frame, View))
                ASSERT_EQ(part.intersected(View), part) << left << ',' << top;
            // The handle must not be empty either: with the middle kept on the picture, some of
            // the frame is on the view at every position.
            const LayoutRect handle = HandleArea(frame, View);
            ASSERT_EQ(handle.intersected(View), handle);
            ASSERT_FALSE(handle.empty());
        }
    }
    // The frame's rows from 252 on are cut at the view's end, 28 + 300 = 328, which leaves 76 of
    // its 150. At home nothing is cut.
    EXPECT_EQ(HandleArea({188, 252, 200, 150}, View), (LayoutRect{188, 252, 200, 76}));
    EXPECT_EQ(HandleArea(layout::FrameHome, View), layout::FrameHome);
    // The drawing's area covers the outline, the ring and the square.
    const LayoutRect home = layout::FrameHome;
    // The outline is grown by one unit so that the pixels just beside it are covered too. An area
    // too small would leave traces of the old frame when only that area is repainted.
    for (const LayoutRect& drawn :
         {FrameOutline(home).grown(1), FocusRing(home), FrameSquare(home)})
        for (const LayoutPoint p : {drawn.topLeft(), LayoutPoint{drawn.right(), drawn.bottom()}}) {
            // The area comes in several parts, so a corner need only lie in one of them. right()
            // and bottom() are the last column and row inside the rectangle, which is why they can
            // be tested with contains.
            bool covered = false;
            for (const LayoutRect& part : FrameDrawingArea(home, View))
                covered = covered || part.contains(p);
            EXPECT_TRUE(covered) << p;
        }
    // The outline runs one unit outside the frame on each side. The square is centered on the
    // frame's middle, 288,178, and starts four units before it. The ring starts four units before
    // the frame and ends three past it: 184 + 207 = 391 against 388.
    EXPECT_EQ(FrameOutline(home), (LayoutRect{187, 102, 202, 152}));
    EXPECT_EQ(FrameSquare(home), (LayoutRect{284, 174, 8, 8}));
    EXPECT_EQ(FocusRing(home), (LayoutRect{184, 99, 207, 157}));
}

// Wherever the center lies on the view, the loupe stays on the view and
// keeps clear of the center and of the frame's square around it.
TEST(LoupePlace, NeverCoversTheCenterItMagnifies)
{
    // Each of the 400 by 300 positions is tried, since a placement rule that changes sides can
    // fail at a single row or column where it switches.
    const LayoutSize loupe{128, 128};
    for (int y = View.top; y <= View.bottom(); ++y) {
        for (int x = View.left; x <= View.right(); ++x) {
            const LayoutRect placed{LoupePlace(View, {x, y}, loupe).x,
                                    LoupePlace(View, {x, y}, loupe).y, loupe.width, loupe.height};
            ASSERT_EQ(placed.intersected(View), placed) << x << ',' << y;
            // The 13x13 area reaches six units each way from the center. The frame's square covers
            // four before the middle and three after it, so at least two units stay clear around
            // it.
            ASSERT_TRUE(placed.intersected({x - 6, y - 6, 13, 13}).empty()) << x << ',' << y;
        }
    }
}

// Pictures as cameras give them, each with a target pixel: the center pixel
// whose range holds the target, that range, and what a center pixel spans.
TEST(Readout, FileRangesHoldTheTargetAndTileTheFile)
{
    // A center pixel covers the file pixels from center * file / bounds up to, but not including,
    // the same for center + 1, both cut to whole numbers. For 557 of 1920 over 800 that is 1336.8
    // to 1339.2, so 1336 to 1338, three pixels. Scales are rounded to two decimals, and both axes
    // are given when they differ, as in 3.42×3.41.
    const struct {
        FileSize file;
        CenterBounds bounds;
        FilePixel target;
        CenterPoint center;
        FileRect range;
        const char* scale;
    } cases[] = {
        {{800, 600}, {800, 600}, {413, 287}, {413, 287}, {413, 287, 1, 1}, ""},
        {{1920, 1080}, {800, 450}, {1337, 402}, {557, 167}, {1336, 400, 3, 3}, "2.4"},
        {{4000, 3000}, {800, 600}, {2871, 1043}, {574, 208}, {2870, 1040, 5, 5}, "5"},
        {{3000, 4000}, {450, 600}, {1111, 2999}, {166, 449}, {1106, 2993, 7, 7}, "6.67"},
        {{2448, 2048}, {716, 600}, {1500, 900}, {439, 263}, {1500, 897, 4, 4}, "3.42×3.41"},
        // Drawn at its own size: two center pixels to a file pixel.
        {{320, 240}, {640, 480}, {17, 239}, {34, 478}, {17, 239, 1, 1}, "0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileRangeAt(c.center, c.file, c.bounds), c.range) << c.file.width;
        EXPECT_TRUE(c.range.contains(c.target.x, c.target.y)) << c.file.width;
        // The single pixel for a center is the first of its range, not the middle one.
        EXPECT_EQ(FilePixelAt(c.center, c.file, c.bounds), (FilePixel{c.range.left, c.range.top}));
        EXPECT_EQ(ScaleText(c.file, c.bounds), c.scale) << c.file.width;
        // Across the file: each pixel in the range of one center pixel,
        // from the first to the last, none left out.
        int next = 0;
        // Ranges may differ in width by a pixel, so each has to start where the last one ended; a
        // gap would leave file pixels no center can name.
        for (int x = 0; x < c.bounds.width; ++x) {
            const FileRect range = FileRangeAt({x, 0}, c.file, c.bounds);
            // A file smaller than its bounds can't be tiled this way: several centers share a
            // pixel, and each range is held to one pixel instead of none. For 320 over 640,
            // centers 34 and 35 both give 17.
            if (c.file.width < c.bounds.width) {
                ASSERT_EQ(range.width, 1);
                ASSERT_EQ(range.left, x * c.file.width / c.bounds.width);
                continue;
            }
            ASSERT_EQ(range.left, next) << c.file.width << " at " << x;
            next = range.left + range.width;
        }
        if (c.file.width >= c.bounds.width)
            EXPECT_EQ(next, c.file.width);
    }
}

// Each axis is written on its own: one number for a single pixel, first–last for more, where the
// last is left + width - 1. So {1500, 1000, 1, 5} reads 1500,1000–1004. The file's own sample
// values, the scale and the orientation remark are left out when not given.
TEST(Readout, Texts)
{
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {PointerReadoutText({413, 287}, {413, 287, 1, 1}, {255, 0, 17}),
         "指针 413,287　原图 413,287　RGB 255,0,17"},
        {PointerReadoutText({557, 167}, {1336, 400, 3, 3}, {255, 0, 17}),
         "指针 557,167　原图 1336–1338,400–402　RGB 255,0,17"},
        {PointerReadoutText({300, 200}, {1500, 1000, 1, 5}, {177, 177, 177}, {4095}),
         "指针 300,200　原图 1500,1000–1004　RGB 177,177,177　值 4095"},
        {PointerReadoutText({1, 2}, {1, 2, 1, 1}, {4, 8, 12}, {1000, 2000, 65535}),
         "指针 1,2　原图 1,2　RGB 4,8,12　值 1000,2000,65535"},
        {PictureReadoutText({800, 600}, {400, 300, 1, 1}), "图片 800×600　中心点原图 400,300"},
        {PictureReadoutText({1920, 1080}, {1336, 400, 3, 3}, "2.4"),
         "图片 1920×1080　中心点原图 1336–1338,400–402　1 单位 = 2.4 像素"},
        {PictureReadoutText({4000, 3000}, {2000, 1500, 5, 5}, "5", true),
         "图片 4000×3000　方向未应用　中心点原图 2000–2004,1500–1504　1 单位 = 5 像素"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
    // The picture's colour, whatever its top byte holds.
    EXPECT_EQ(RgbOf(0xFF0011), (Rgb{255, 0, 17}));
    // The top byte is dropped, not blended or checked: 0x80 in front changes nothing.
    EXPECT_EQ(RgbOf(0x80010203), (Rgb{1, 2, 3}));
}

// The readout is sized for these: for every digit, each number of both texts
// at its most digits, all of them that digit.
TEST(Readout, WidestTextsHaveEveryNumberAtItsMostDigits)
{
    // The digits come from the largest value each number can reach, not from the size itself. A
    // 100x50 file over 200x100 has rows up to 49 and centers up to 99 down, two digits each, while
    // its width of 100 takes three. Sample values follow the bit depth: 255, 4095 and 65535 need
    // three, four and five digits.
    const struct {
        FileSize file;
        CenterBounds bounds;
        PictureFacts facts;
        const char* pointer; // in nines
        const char* picture;
    } cases[] = {
        {{800, 600},
         {800, 600},
         {},
         "指针 999,999　原图 999,999　RGB 999,999,999",
         "图片 999×999　中心点原图 999,999"},
        {{9999, 9999},
         {600, 600},
         {},
         "指针 999,999　原图 9999–9999,9999–9999　RGB 999,999,999",
         "图片 9999×9999　中心点原图 9999–9999,9999–9999　1 单位 = 99.99 像素"},
        // Wide enough, the file's pixel under the far corner has five digits.
        {{12000, 9000},
         {800, 600},
         {false, 1, 16},
         "指针 999,999　原图 99999–99999,9999–9999　RGB 999,999,999　值 99999",
         "图片 99999×9999　中心点原图 99999–99999,9999–9999　1 单位 = 99 像素"},
        {{2448, 2048},
         {716, 600},
         {true, 3, 12},
         "指针 999,999　原图 9999–9999,9999–9999　RGB 999,999,999　值 9999,9999,9999",
         "图片 9999×9999　方向未应用　中心点原图 9999–9999,9999–9999　1 单位 = 9.99×9.99 像素"},
        {{100, 50},
         {200, 100},
         {false, 1, 8},
         "指针 999,99　原图 99,99　RGB 999,999,999　值 999",
         "图片 999×99　中心点原图 99,99　1 单位 = 9.9 像素"},
    };
    for (const auto& c : cases) {
        // Which digit is widest depends on the font, so the texts are wanted in each digit and the
        // caller can measure them all.
        const std::vector<std::string> texts = WidestReadoutTexts(c.file, c.bounds, c.facts);
        for (char digit = '0'; digit <= '9'; ++digit)
            for (std::string wanted : {std::string(c.pointer), std::string(c.picture)}) {
                // Replacing the byte '9' is harmless in UTF-8, as bytes of multi-byte characters
                // have the high bit set. The 1 in front of 单位 is fixed wording and stays as it is.
                std::replace(wanted.begin(), wanted.end(), '9', digit);
                EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end())
                    << wanted << " for " << c.file.width << 'x' << c.file.height;
            }
    }
}

// The readout, above the picture, takes what its widest text needs up to
// the window's margins; the saved values keep the whole bottom edge.
TEST(TextLines, TheReadoutGrowsToTheLeftAndTheSavedValuesKeepTheirLine)
{
    // The right end stays at 88 + 483 = 571 while the left one moves: 484 starts at 87. At the
    // margin, 2, the width ends at 571 - 2 = 569 however much is asked for.
    const struct {
        int readoutWidth; // layout units
        LayoutRect pointerReadout;
    } cases[] = {
        {0, layout::PointerReadout},
        {483, {88, 8, 483, 16}},
        {484, {87, 8, 484, 16}},
        // Never past the window's left margin, as wide as its right one.
        {569, {2, 8, 569, 16}},
        {5000, {2, 8, 569, 16}},
    };
    for (const auto& c : cases) {
        const layout::TextLines lines = layout::PlaceTextLines(c.readoutWidth);
        EXPECT_EQ(lines.savedValuesLine, layout::SavedValuesLine) << c.readoutWidth;
        EXPECT_EQ(lines.pointerReadout, c.pointerReadout) << c.readoutWidth;
        EXPECT_LE(lines.pointerReadout.bottom(), layout::PictureView.top) << "above the picture";
    }
}

struct SavedCase {
    const char* name;
    SavedValues saved;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const SavedCase& c)
{
    return out << c.name;
}

class SavedValuesTextTest : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedValuesTextTest, SaysWhatTheFileHoldsOrWhyNot)
{
    EXPECT_EQ(SavedValuesText(GetParam().saved), GetParam().text);
}

// An absent optional means the file lacks the item, while an empty string means the item is there
// with nothing after it. The texts tell the two apart: y0 absent is named as missing, y0 empty
// leaves the comma bare.
SavedValues Read(std::optional<std::string> x0, std::optional<std::string> y0,
                 std::optional<std::string> aivalue)
{
    return {ReadState::Read, std::move(x0), std::move(y0), std::move(aivalue), std::string()};
}

// Values a killed save half wrote, whose rollback could not run yet.
SavedValues Interrupted(SavedValues saved, const std::string& why)
{
    // A reason here changes how the line begins, so the values are no longer announced as saved.
    saved.interrupted = why;
    return saved;
}

// A missing file is reported without the system's message, an unreadable one with it in brackets.
// Values are passed through unparsed, so 1,5 appears as written.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedValuesTextTest,
    ::testing::Values(
        SavedCase{"All", Read("412", "288", "0.90"), "已保存：中心点 412,288　阈值 0.90"},
        // Shown as the file has them, even when the tool would not write them.
        SavedCase{"AsWritten", Read("abc", "", "1,5"), "已保存：中心点 abc,　阈值 1,5"},
        SavedCase{"NoY0", Read("412", std::nullopt, "0.90"), "已保存：中心点 没有y0项　阈值 0.90"},
        SavedCase{"NoX0", Read(std::nullopt, "288", "0.90"), "已保存：中心点 没有x0项　阈值 0.90"},
        SavedCase{"NoCenter", Read(std::nullopt, std::nullopt, "0.90"),
                  "已保存：中心点 没有x0、y0项　阈值 0.90"},
        SavedCase{"NoThreshold", Read("412", "288", std::nullopt),
                  "已保存：中心点 412,288　阈值 没有aivalue项"},
        SavedCase{"Missing", SavedValues{ReadState::Missing, {}, {}, {}, "No such file"},
                  "已保存：配置文件config.ini不存在"},
        SavedCase{"Unreadable", SavedValues{ReadState::Unreadable, {}, {}, {}, "Permission denied"},
                  "已保存：配置文件config.ini无法读取（Permission denied）"},
        // Never called saved: what a killed save left, and why it stays.
        SavedCase{"KilledSavesHalf",
                  Interrupted(Read("123", "456", "0.95"), "文件正被其他程序使用：vi（进程 4711）"),
                  "上次中断的保存留下的值（尚未恢复：文件正被其他程序使用：vi（进程 4711））："
                  "中心点 123,456　阈值 0.95"},
        SavedCase{"KilledSavesHalfWithoutY0",
                  Interrupted(Read("123", std::nullopt, "0.95"), "文件所在的文件系统只读"),
                  "上次中断的保存留下的值（尚未恢复：文件所在的文件系统只读）："
                  "中心点 没有y0项　阈值 0.95"}),
    [](const auto& info) { return info.param.name; });

TEST(SavedValuesHint, PathThenTheShortcut)
{
    EXPECT_EQ(SavedValuesHint("/opt/quenz/data/config.ini", "Ctrl+R"),
              "/opt/quenz/data/config.ini\n使用已保存的值：Ctrl+R");
}

// After a refused save or a rolled-back one, what went wrong comes first on
// the line, and in full in the tooltip above the values and the path.
TEST(SavedValuesNotes, FirstOnTheLineAndAboveThePath)
{
    const std::string refused = RefusedSaveNote("文件只读");
    EXPECT_EQ(refused, "未保存：文件只读");
    const std::vector<std::string> notes = {"上次保存被中断，已恢复保存前的内容", refused};
    EXPECT_EQ(
        SavedValuesText(Read("412", "288", "0.90"), notes),
        "上次保存被中断，已恢复保存前的内容　未保存：文件只读　已保存：中心点 412,288　阈值 0.90");
    // A default SavedValues counts as a missing file, so a window that has read nothing yet does
    // not claim any values.
    EXPECT_EQ(SavedValuesText(SavedValues{}, std::span<const std::string>()),
              "已保存：配置文件config.ini不存在");
    // With notes the line may be cut short, so the tooltip repeats the values under the notes.
    // Without notes it holds just the path and the shortcut, the same as the shorter overload.
    EXPECT_EQ(
        SavedValuesHint(Read("412", "288", "0.90"), "/opt/quenz/data/config.ini", "Ctrl+R", notes),
        "上次保存被中断，已恢复保存前的内容\n未保存：文件只读\n"
        "已保存：中心点 412,288　阈值 0.90\n"
        "/opt/quenz/data/config.ini\n使用已保存的值：Ctrl+R");
    EXPECT_EQ(
        SavedValuesHint(Read("412", "288", "0.90"), "/opt/quenz/data/config.ini", "Ctrl+R", {}),
        "/opt/quenz/data/config.ini\n使用已保存的值：Ctrl+R");
}

// Widths in characters: every character one unit, so the cases read as
// counts.
int CharactersWide(std::string_view text)
{
    // The width grows once per character in the loop's header while the body moves on by that
    // character's bytes. A byte that starts no valid character counts as one and is stepped over,
    // so the loop ends on malformed text too.
    int width = 0;
    for (std::size_t at = 0; at < text.size(); ++width) {
        const auto character = FirstCodePoint(text.substr(at));
        at += character ? character->size : 1;
    }
    return width;
}

TEST(FittedSavedValuesLine, KeepsTheValuesWholeAndShortensTheNotesBeforeThem)
{
    const std::string values = "已保存：中心点 412,288　阈值 0.90";
    // Widths in the table are relative to this one, so each case says how much room is left for
    // the notes. The ellipsis and the wide space after it must fit before a single character of a
    // note is worth showing.
    const int v = CharactersWide(values); // and "…　" takes 2
    const std::vector<std::string> reason = {"未保存：文件正被其他程序使用：python3（pid 4242）"};
    struct Case {
        std::vector<std::string> notes;
        int width;
        std::string shown;
    } const cases[] = {
        {{}, 100, values},
        {{}, 10, values}, // nothing to shorten: the window's own ellipsis
        {reason, 100, reason[0] + "\u3000" + values},
        {reason, v + 2 + 8, "未保存：文件正被…\u3000" + values},
        {reason, v + 2 + 1, "未…\u3000" + values},
        {reason, v + 2, values}, // no room for a character: the values alone
        {reason, 5, values},
        {{"a", "b"}, v + 4, "a\u3000b\u3000" + values},
        {{"a", "bc"}, v + 4, "a\u3000…\u3000" + values},
    };
    // The notes are joined first and cut as one text. With {"a", "bc"} the whole needs v + 5; at v
    // + 4 two characters remain beside the ellipsis and the space, the a and its separator, so the
    // second note shrinks to the ellipsis alone.
    for (const Case& c : cases)
        EXPECT_EQ(FittedSavedValuesLine(c.notes, values, c.width, CharactersWide), c.shown)
            << c.width;
}

} // namespace
} // namespace quenz

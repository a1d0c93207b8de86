// The calibration session in tables of verb sequences: what each window must
// show after each verb, so both windows show the same. Real configuration
// files in a temporary folder.
#include "CoreFiles.h"
#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"
#include "config/SavedValues.h"
#include "platform/PlatformError.h"
#include "window/CalibrationSession.h"
#include "window/Layout.h"
#include "window/LoupeImage.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quenz {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

// A picture whose pixel x, y holds its own place as colour: 0x00XXXYYY
// scaled into 8-bit channels, so a loupe's or a readout's colour names the
// pixel it came from.
Picture PlacePicture(int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    // Equal to the held size, so the picture counts as held at the file's own resolution; a test
    // that wants a reduced one sets this apart from the pixels.
    picture.fullSize = {width, height};
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    // Red and green take the low eight bits of x and y, and blue takes the bits above them, four
    // for each. Pixel 412,286 (0x19C, 0x11E) becomes red 0x9C, green 0x1E, blue 0x11. The colours
    // stay unique while both coordinates are below 4096; a larger picture would repeat them and a
    // wrong pixel could pass.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[std::size_t(y) * width + x] =
                0xFF000000u | std::uint32_t((x & 0xFF) << 16) | std::uint32_t((y & 0xFF) << 8) |
                std::uint32_t(((x >> 8) << 4) | (y >> 8));
    return picture;
}

// Gives a test its own folder and a session made on first use. The verbs return a SessionView that
// tells what to change: a member left empty means that the window keeps what it shows, so the
// tests check absent members as carefully as present ones.
class SessionTest : public ::testing::Test {
protected:
    std::filesystem::path config() const { return folder_.path() / "config.ini"; }
    CalibrationSession& session()
    {
        // Made late so that a test can write the configuration file first, or put a session with
        // another picture into session_, before anything uses this default of 800x600.
        if (!session_)
            session_ = std::make_unique<CalibrationSession>(
                std::make_shared<const Picture>(PlacePicture(800, 600)), config(), U'.', "C");
        return *session_;
    }
    std::string field(const SessionView& view)
    {
        return view.field(controls::Role::CenterField).value_or("(unchanged)");
    }

    // Declared before the session so that it is destroyed after it: the session's configuration
    // path lies in this folder.
    TemporaryFolder folder_;
    std::unique_ptr<CalibrationSession> session_;
};

// The fields start from the defaults even though the file holds other values. What the file holds
// shows up in the line of saved values and in its marker, at 412,288, while the center stays at
// 400,300.
TEST_F(SessionTest, StartShowsTheDefaultsTheHomeFrameAndWhatTheFileHolds)
{
    WriteFileBytes(config(), "[config]\r\nx0=412\r\ny0=288\r\naivalue=0.90\r\n");
    const SessionView view = session().start();
    EXPECT_EQ(view.field(controls::Role::CenterField), "400,300");
    EXPECT_EQ(view.field(controls::Role::ThresholdField), "0.95");
    EXPECT_EQ(view.handle, (HandleView{layout::FrameHome, true}));
    EXPECT_FALSE(view.frame) << "the first draw comes with its timer";
    EXPECT_EQ(view.readout, "图片 800×600　中心点原图 400,300");
    ASSERT_TRUE(view.savedValues);
    EXPECT_EQ(view.savedValues->text, "已保存：中心点 412,288　阈值 0.90");
    EXPECT_EQ(view.savedValues->marker, (CenterPoint{412, 288}));
    EXPECT_NE(view.savedValues->hint.find("config.ini"), std::string::npos);
    EXPECT_NE(view.savedValues->hint.find("Ctrl+R"), std::string::npos);
    EXPECT_EQ(view.handleDescription, "中心点400,300，方向键移动");
    EXPECT_EQ(view.pictureDescription, "800×600 像素");
    EXPECT_TRUE(view.messages.empty());
}

// Each move shows the same four things: the frame drawn where the handle
// lies, the center in the field, the loupe around it and the readout.
void ExpectMovedTo(CalibrationSession& session, const SessionView& view, CenterPoint center)
{
    // The expected frame comes from the session's own state, so this checks that the view agrees
    // with the state; the center passed in is what ties both to a known number. It expects the
    // field to be rewritten, so it does not suit a typed center, which leaves the field alone.
    EXPECT_EQ(session.centerState().center(), center);
    EXPECT_EQ(view.field(controls::Role::CenterField), CenterText(center.x, center.y));
    // The asserts guard the dereferences below them. A failed one leaves this helper but not the
    // test that called it.
    ASSERT_TRUE(view.handle);
    EXPECT_EQ(view.handle->frame, session.centerState().frame());
    EXPECT_TRUE(view.handle->shown);
    ASSERT_TRUE(view.frame);
    EXPECT_EQ(view.frame->at, session.centerState().frame());
    ASSERT_TRUE(view.loupe);
    EXPECT_EQ(view.loupe->center, center);
    EXPECT_EQ(view.linger, LingerTimer::Start);
}

// Shift makes the step ten, Control changes nothing, and Alt leaves the key unhandled, with or
// without Shift. This differs from ArrowStep in the Qt rules, which refuses Control as well.
TEST_F(SessionTest, ArrowsNudgeWithShiftForTenControlForNothingAndAltNotAtAll)
{
    session().start();
    struct Case {
        Arrow arrow;
        KeyModifiers modifiers;
        std::optional<CenterPoint> after;
    } const cases[] = {
        {Arrow::Left, {}, CenterPoint{399, 300}},
        {Arrow::Right, {.shift = true}, CenterPoint{409, 300}},
        {Arrow::Up, {.control = true}, CenterPoint{409, 299}},
        {Arrow::Down, {.shift = true, .control = true}, CenterPoint{409, 309}},
        {Arrow::Left, {.alt = true}, std::nullopt},
        {Arrow::Up, {.shift = true, .alt = true}, std::nullopt},
    };
    CenterPoint now{400, 300};
    // The rows build on each other: 400,300 goes to 399,300, then by ten to 409,300, up to 409,299
    // and by ten down to 409,309. A row added in the middle shifts the expected centers after it.
    for (const Case& c : cases) {
        const std::optional<SessionView> view = session().arrowKey(c.arrow, c.modifiers);
        ASSERT_EQ(view.has_value(), c.after.has_value()) << CenterText(now.x, now.y);
        if (c.after) {
            ExpectMovedTo(session(), *view, *c.after);
            now = *c.after;
        }
        // Checked for the refused keys too, which must leave the center where the row before put
        // it.
        EXPECT_EQ(session().centerState().center(), now);
    }
}

TEST_F(SessionTest, DragKeepsTheGripUnderThePointerAndReleaseShowsTheCenter)
{
    session().start();
    const LayoutRect home = layout::FrameHome;
    // A point inside the frame and away from its corner and middle, so a drag that snapped either
    // of them to the pointer would show up.
    const LayoutPoint grip{home.left + 30, home.top + 40};
    SessionView view = session().press(grip);
    EXPECT_EQ(view.heldRedraw, true);
    EXPECT_FALSE(session().press(grip).heldRedraw) << "a second press must not restart it";

    // The view is 400 units wide and the center counts 800 pixels across it, so one unit is two
    // center pixels. Ten units right and five up move the center from 400,300 to 420,290.
    view = session().drag(grip + LayoutPoint{10, -5});
    ExpectMovedTo(session(), view, {420, 290});
    EXPECT_EQ(view.handle->frame.topLeft(), (home.topLeft() + LayoutPoint{10, -5}));
    // The readout names the pixel under the pointer, which the drag moved.
    ASSERT_TRUE(view.readout);
    EXPECT_EQ(view.readout->rfind("指针 ", 0), 0u) << *view.readout;

    // lingerOver is what a window calls when its linger timer runs out. While the frame is held
    // the answer is to start the timer again, and only after the release does the same call hide
    // the loupe.
    EXPECT_EQ(session().lingerOver().linger, LingerTimer::Start) << "held, the loupe stays";
    view = session().release();
    EXPECT_EQ(view.heldRedraw, false);
    EXPECT_EQ(view.field(controls::Role::CenterField), "420,290");
    EXPECT_EQ(view.frame->at, session().centerState().frame());
    EXPECT_EQ(view.linger, LingerTimer::Start) << "released, it lingers a moment";
    EXPECT_TRUE(session().lingerOver().hideLoupe);
    EXPECT_FALSE(session().loupeShown());
}

// The keyboard focus keeps the loupe up as a held pointer does: the timer's end restarts it until
// the focus is gone.
TEST_F(SessionTest, TheFocusHoldsTheLoupeAndItsRingFollowsTheDrawnFrame)
{
    session().start();
    SessionView view = session().frameFocus(true);
    // The focus is noted although there is no frame to put a ring around, so the ring can appear
    // with the first draw.
    EXPECT_EQ(view.frame, (FrameView{std::nullopt, true})) << "no frame drawn yet";
    EXPECT_EQ(view.linger, LingerTimer::Unchanged) << "no loupe to hold yet";
    session().showFrame();
    session().nudge({1, 0});
    EXPECT_EQ(session().lingerOver().linger, LingerTimer::Start);
    // Losing the focus does not hide the loupe at once. It starts the timer one last time, and the
    // next end of it hides the loupe and stops the timer.
    view = session().frameFocus(false);
    EXPECT_EQ(view.frame, (FrameView{session().centerState().frame(), false}));
    EXPECT_EQ(view.linger, LingerTimer::Start);
    view = session().lingerOver();
    EXPECT_TRUE(view.hideLoupe);
    EXPECT_EQ(view.linger, LingerTimer::Stop);
}

TEST_F(SessionTest, ATypedCenterOnThePictureMovesTheFrameAndLeavesTheTextAsTyped)
{
    session().start();
    // Both numbers are odd on purpose. A layout unit covers two center pixels, so a center worked
    // out again from the frame's whole units could not come back as 413,287; the session has to
    // keep the typed one. The blank in front is accepted.
    SessionView view = session().centerTyped(" 413,287");
    EXPECT_FALSE(view.field(controls::Role::CenterField)) << "the text stays as typed";
    ASSERT_TRUE(view.loupe);
    EXPECT_EQ(view.loupe->center, (CenterPoint{413, 287})) << "the pixel typed, odd or not";
    EXPECT_EQ(view.frame->at, session().centerState().frame());

    // A text that names no pixel of the picture changes nothing, as happens while a number is half
    // typed. 800 is one past the last column, 799.
    for (const char* text : {"800,300", "-1,0", "abc", ""}) {
        view = session().centerTyped(text);
        EXPECT_FALSE(view.frame) << text;
        EXPECT_FALSE(view.loupe) << text;
        EXPECT_EQ(session().centerState().center(), (CenterPoint{413, 287})) << text;
    }
}

TEST_F(SessionTest, ADoubleClickOnThePictureMovesTheMiddleThereAndNowhereElse)
{
    session().start();
    const LayoutRect view = layout::PictureView;
    // One unit left of the view, with a height that would be fine, so the horizontal limit alone
    // has to refuse it.
    EXPECT_FALSE(session().doubleClick(view.left - 1, view.top + 10).frame);
    EXPECT_EQ(session().centerState().center(), (CenterPoint{400, 300}));
    const SessionView moved = session().doubleClick(view.left + 50.7, view.top + 20.2);
    ExpectMovedTo(session(), moved, session().centerState().center());
    // The click is cut to whole units before it is doubled: 50.7 gives 50 and then 100, and 20.2
    // gives 20 and then 40. Doubling first would have given 101 for x.
    EXPECT_EQ(session().centerState().center(), (CenterPoint{100, 40}));
}

// A save answers in two parts: the messages to show now, and a second view to apply once the box
// is closed. The tests read that second part through afterMessages or after().
TEST_F(SessionTest, SavesWriteTheFileTellTheOutcomeAndShowWhatTheFileHoldsNow)
{
    WriteFileBytes(config(), "[config]\r\nx0=400\r\ny0=300\r\naivalue=0.95\r\n");
    session().start();
    session().nudge({12, -12});
    SessionView view = session().saveCenter("412,288");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], (SessionMessage{CheckCenterPoint("412,288").savedMessage, false}));
    EXPECT_FALSE(view.savedValues) << "the line changes once the box is closed";
    ASSERT_TRUE(view.afterMessages);
    const SavedValuesView& line = *view.afterMessages->savedValues;
    EXPECT_EQ(line.text.rfind("已保存：中心点 412,288", 0), 0u) << line.text;
    EXPECT_EQ(line.marker, (CenterPoint{412, 288}));

    view = session().saveThreshold("0.9");
    EXPECT_FALSE(view.field(controls::Role::ThresholdField));
    // The threshold is written with two decimals, so "0.9" becomes "0.90" in the file, and the
    // field follows the file after the message.
    EXPECT_EQ(view.after().field(controls::Role::ThresholdField), "0.90")
        << "the field shows the value as written";
    EXPECT_NE(ReadFileBytes(config()).find("aivalue=0.90"), std::string::npos);
    EXPECT_EQ(view.after().savedValues->text, "已保存：中心点 412,288　阈值 0.90");

    // Taken before both failing saves, the refused center and the unreadable number; the
    // comparison at the end shows that neither touched the file.
    const std::string before = ReadFileBytes(config());
    view = session().saveCenter("900,300");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, CheckCenterPoint("900,300").refusal);
    // A refused value is a plain notice, not an error. The number that cannot be converted,
    // further down, is reported as an error.
    EXPECT_FALSE(view.messages[0].error);
    EXPECT_TRUE(view.after().savedValues) << "a refusal still shows the file";

    // No number: the error report, and the line still read.
    view = session().saveThreshold("1e999999");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(view.messages[0].error);
    EXPECT_FALSE(view.after().field(controls::Role::ThresholdField));
    EXPECT_TRUE(view.after().savedValues);
    EXPECT_EQ(ReadFileBytes(config()), before);
}

TEST_F(SessionTest, RestoresPutTheDefaultsBackAndSaySoOnce)
{
    session().start();
    session().nudge({5, 5});
    // The field, the handle and the loupe change at once, but the drawn frame moves home only
    // after the message, so the two views must be applied in that order.
    SessionView view = session().restoreCenter();
    EXPECT_EQ(view.field(controls::Role::CenterField), "400,300");
    EXPECT_TRUE(view.hideLoupe);
    EXPECT_EQ(view.handle->frame, layout::FrameHome);
    EXPECT_FALSE(view.frame) << "while the box is up the frame shows where it was";
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "中心点已恢复默认，需要保存后生效!");
    EXPECT_EQ(view.after().frame->at, layout::FrameHome);

    view = session().restoreThreshold();
    EXPECT_EQ(view.field(controls::Role::ThresholdField), "0.95");
    EXPECT_EQ(view.messages.size(), 1u);

    // A second session with a decimal comma. The threshold's text and the keys its field accepts
    // both follow the separator, and localeChanged switches them in a running session, here back
    // to the point.
    CalibrationSession comma(std::make_shared<const Picture>(PlacePicture(8, 6)), config(), U',',
                             "de_DE");
    EXPECT_EQ(comma.restoreThreshold().field(controls::Role::ThresholdField), "0,95");
    EXPECT_TRUE(comma.thresholdKeyAllowed(U','));
    EXPECT_EQ(comma.localeChanged(U'.', "C").thresholdRestoreDescription,
              "把返回阈值恢复为默认值0.95");
    EXPECT_TRUE(comma.thresholdKeyAllowed(U'.'));
}

TEST_F(SessionTest, SavedValuesComeIntoTheFieldsAsTheFileHoldsThem)
{
    session().start();
    // Without a file the field must stay untouched, not be emptied or set to a default.
    EXPECT_FALSE(session().useSavedValues().field(controls::Role::CenterField))
        << "no file, nothing taken";
    WriteFileBytes(config(), "[config]\r\nx0=413\r\ny0=287\r\naivalue=0.9\r\n");
    const SessionView view = session().useSavedValues();
    EXPECT_EQ(view.field(controls::Role::CenterField), "413,287");
    // Taken over letter by letter: a "0.9" in the file stays "0.9" here, whereas saving the same
    // text would turn it into "0.90".
    EXPECT_EQ(view.field(controls::Role::ThresholdField), "0.9") << "as the file holds it";
    EXPECT_EQ(session().centerState().center(), (CenterPoint{413, 287}));
    ASSERT_TRUE(view.loupe);
}

TEST_F(SessionTest, TheReadoutFollowsThePointerAndTellsOnlyChanges)
{
    session().start();
    const LayoutRect view = layout::PictureView;
    // 206 units into the view is center pixel 412 and 143 units is 286. The picture is 800x600, so
    // center and file pixels are the same and both pairs of numbers agree.
    SessionView shown = session().pointerAt(std::pair{view.left + 206.0, view.top + 143.0});
    // 0x..XXYY.. colours: x 412 = 0x19C, y 286 = 0x11E.
    EXPECT_EQ(shown.readout, "指针 412,286　原图 412,286　RGB 156,30,17");
    // 206.4 and 143.2 double to 412.8 and 286.4, which are cut to the same pixel 412,286, so no
    // new readout is given.
    EXPECT_FALSE(session().pointerAt(std::pair{view.left + 206.4, view.top + 143.2}).readout)
        << "the same pixel: nothing to repaint";
    // No position stands for a pointer that is off the picture; the readout then returns to the
    // picture's size and center.
    shown = session().pointerAt(std::nullopt);
    EXPECT_EQ(shown.readout, "图片 800×600　中心点原图 400,300");
}

Picture Failing(PixelSize)
{
    // The text has no full stop, but the session's message is expected with one, so the test also
    // covers the finishing of the report.
    throw PlatformError("Invalid stream format");
}

// Runs the ways a load can end, one after the other on a single session. A picker without a choice
// sends the frame home; a failure or a cancelled decode keeps both picture and center. Each part
// starts from the center the previous one left.
TEST_F(SessionTest, LoadingAPictureRestoresTheFrameAndAFailureKeepsThePicture)
{
    session().start();
    session().nudge({7, 7});
    // The handle is hidden while a load runs, though its place is kept. Each of the endings below
    // therefore has to show it again, or it would stay lost.
    EXPECT_EQ(session().beginLoad().handle, (HandleView{session().centerState().frame(), false}));

    // Cancelled: the frame still goes home, shown and drawn.
    SessionView view = session().loadPicture([] { return std::nullopt; }, nullptr, {400, 300});
    EXPECT_EQ(view.field(controls::Role::CenterField), "400,300");
    EXPECT_EQ(view.handle, (HandleView{layout::FrameHome, true}));
    EXPECT_EQ(view.frame->at, layout::FrameHome);

    // Moves off the home that the cancelled choice restored, to 407,307. Without this the checks
    // below could not tell a kept center from a restored one.
    session().nudge({7, 7});
    session().beginLoad();
    view = session().loadPicture(
        []() -> std::optional<std::filesystem::path> { throw PlatformError("Dialog failed"); },
        nullptr, {400, 300});
    EXPECT_EQ(view.messages, (std::vector<SessionMessage>{{"Dialog failed.", true}}));
    EXPECT_EQ(view.after().handle, (HandleView{session().centerState().frame(), true}));
    EXPECT_EQ(session().centerState().center(), (CenterPoint{407, 307})) << "nothing restored";

    session().beginLoad();
    view = session().newPicture(Failing, {800, 600});
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], (SessionMessage{"Invalid stream format.", true}));
    EXPECT_EQ(session().picture()->fullSize, (PixelSize{800, 600}));
    EXPECT_FALSE(view.handle) << "hidden while the report is up";
    EXPECT_EQ(view.after().handle, (HandleView{session().centerState().frame(), true}))
        << "then shown again where it was";
    EXPECT_EQ(session().centerState().center(), (CenterPoint{407, 307}));

    // Taken back while it decodes: no error, the picture, the center and the
    // field stay, the frame shows again where it was.
    session().beginLoad();
    // PictureLoadCancelled is the user's own doing and not an error, so there is no message to
    // wait for and the handle comes back in the first view.
    view = session().newPicture([](PixelSize) -> Picture { throw PictureLoadCancelled{}; },
                                {800, 600});
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(view.afterMessages);
    EXPECT_FALSE(view.field(controls::Role::CenterField));
    EXPECT_EQ(view.handle, (HandleView{session().centerState().frame(), true}));
    EXPECT_EQ(session().picture()->fullSize, (PixelSize{800, 600}));
    EXPECT_EQ(session().centerState().center(), (CenterPoint{407, 307}));

    // Filled in by the loader, so the size the session asks for can be checked: twice the 400x300
    // view in each direction.
    PixelSize asked;
    view = session().loadPicture([] { return std::filesystem::path("  wide.png\n"); },
                                 [&](const std::filesystem::path& file, PixelSize cover) {
                                     EXPECT_EQ(file, "wide.png") << "blanks at the ends go";
                                     asked = cover;
                                     return PlacePicture(1600, 600);
                                 },
                                 {400, 300});
    EXPECT_EQ(asked, (PixelSize{800, 600})) << "twice the view, for the loupe";
    EXPECT_EQ(session().picture()->fullSize, (PixelSize{1600, 600}));
    // 1600x600 fits the view's width at a quarter of its size, which leaves it 150 units high.
    EXPECT_EQ(session().centerState().drawnPicture().size(), (LayoutSize{400, 150}));
    EXPECT_TRUE(view.readoutTexts);
    EXPECT_EQ(view.pictureDescription, "1600×600 像素");
    // 150 units hold 300 center rows, 0 to 299. The default row 300 is one too low, so it is held
    // at the last row.
    EXPECT_EQ(view.field(controls::Role::CenterField), "400,299")
        << "the start kept on a picture too low for it";
    EXPECT_TRUE(view.savedValues) << "the cross is shown only on the picture";
    EXPECT_TRUE(view.messages.empty());
}

// A center pixel stands for 1600 / 800 = 2 file pixels each way, so the typed 10,20 marks the file
// pixels from 20,40 on, two by two.
TEST_F(SessionTest, TheLoupeMagnifiesTheFilePixelsTheCenterStandsFor)
{
    // 1600x1200 held whole, drawn at 400x300: a center pixel spans 2x2.
    session_ = std::make_unique<CalibrationSession>(
        std::make_shared<const Picture>(PlacePicture(1600, 1200)), config(), U'.', "C");
    session().start();
    const SessionView view = session().centerTyped("10,20");
    ASSERT_TRUE(view.loupe);
    EXPECT_EQ(view.loupe->mark, (FileRect{20, 40, 2, 2}));
    EXPECT_FALSE(view.regionWanted) << "held at the file's resolution already";
    const LayoutRect cells = loupe::MarkCells(view.loupe->mark);
    const Picture file = PlacePicture(1600, 1200);
    // Compares all four marked pixels. The offset of 2 steps from a cell's corner to its inside,
    // clear of what may be drawn on the cell's edge.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const std::size_t unit = std::size_t(cells.top + dy * loupe::Zoom + 2) * loupe::Side +
                                 std::size_t(cells.left + dx * loupe::Zoom + 2);
        EXPECT_EQ(view.loupe->image[unit], file.pixels[std::size_t(40 + dy) * 1600 + 20 + dx])
            << dx << ',' << dy;
    }
}

TEST_F(SessionTest, TheDetailSourceIsAskedOnceWhenTheLoupeFirstNeedsIt)
{
    // The built-in picture: held at the view's size until the loupe shows.
    Picture held = PlacePicture(800, 600).resampled(400, 300);
    // The pixels are 400x300 but the file's size is 800x600, so the session can tell that there is
    // more detail to be had.
    held.fullSize = {800, 600};
    session_ = std::make_unique<CalibrationSession>(std::make_shared<const Picture>(held), config(),
                                                    U'.', "C");
    int asked = 0;
    // Counts its calls. The start must not use it, and of the two nudges only the first may,
    // because the session then holds the full picture.
    session().setDetailSource([&] {
        ++asked;
        return PlacePicture(800, 600);
    });
    session().start();
    EXPECT_EQ(asked, 0);
    session().nudge({1, 0});
    session().nudge({1, 0});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(session().picture()->width, 800);
}

TEST_F(SessionTest, AChangedFileIsShownAndAnotherFileStartsWithoutTheOldNotes)
{
    session().start();
    WriteFileBytes(config(), "[config]\r\nx0=1\r\ny0=2\r\n");
    SessionView view = session().savedFileChanged();
    // The file was missing at the start and lacks a threshold now, yet its center alone is enough
    // for the marker.
    EXPECT_EQ(view.savedValues->marker, (CenterPoint{1, 2}));
    // This file does not exist, so the marker of the previous one must go and the hint must name
    // the new one.
    view = session().useConfigFile(folder_.path() / "other.ini");
    ASSERT_TRUE(view.savedValues);
    EXPECT_FALSE(view.savedValues->marker);
    EXPECT_NE(view.savedValues->hint.find("other.ini"), std::string::npos);
    EXPECT_TRUE(session().recoverInterruptedSave().messages.empty()) << "nothing was interrupted";
}

TEST_F(SessionTest, EveryButtonAndFieldOfTheTableReachesItsVerb)
{
    using controls::Role;
    WriteFileBytes(config(), "[config]\r\nx0=400\r\ny0=300\r\naivalue=0.95\r\n");
    session().start();
    std::vector<Role> read;
    // Stands in for the window's fields and records which of them are asked for. A button should
    // read only the field it saves; reading another would show up in the list.
    const auto fieldText = [&read](Role field) {
        read.push_back(field);
        return std::string(field == Role::CenterField ? "401,301" : "0.5");
    };
    // The saves come before the restores, so the file compared after the loop also shows that
    // restoring writes nothing: it still holds 401,301 and 0.50.
    struct Case {
        Role button;
        std::vector<Role> reads;
        std::string firstMessage; // empty: none
    } const cases[] = {
        {Role::ShowFrame, {}, ""},
        {Role::SaveCenter, {Role::CenterField}, std::string(kCenterSavedMessage)},
        {Role::SaveThreshold, {Role::ThresholdField}, std::string(kThresholdSavedMessage)},
        {Role::RestoreCenter, {}, "中心点已恢复默认，需要保存后生效!"},
        {Role::RestoreThreshold, {}, std::string(kThresholdRestoredMessage)},
        {Role::Note, {}, ""},
    };
    for (const Case& c : cases) {
        // The lambda fills one shared list, so it is emptied before each button.
        read.clear();
        const SessionView view = session().buttonPressed(c.button, fieldText);
        EXPECT_EQ(read, c.reads) << controls::Of(c.button).name;
        EXPECT_EQ(view.messages.empty() ? "" : view.messages.front().text, c.firstMessage)
            << controls::Of(c.button).name;
    }
    EXPECT_EQ(ReadFileBytes(config()), "[config]\r\nx0=401\r\ny0=301\r\naivalue=0.50\r\n");

    EXPECT_TRUE(session().fieldConfirmed(Role::CenterField, "12,34").frame);
    EXPECT_EQ(session().centerState().center(), (CenterPoint{12, 34}));
    // The text would be a valid center. In the threshold's field it must not move the frame, so
    // the role decides and not the text.
    EXPECT_FALSE(session().fieldConfirmed(Role::ThresholdField, "12,34").frame);
    // Each field has its own set of keys: the center needs the comma between its numbers, and the
    // threshold takes digits but no letter x.
    EXPECT_TRUE(session().fieldKeyAllowed(Role::CenterField, U','));
    EXPECT_FALSE(session().fieldKeyAllowed(Role::ThresholdField, U'x'));
    EXPECT_TRUE(session().fieldKeyAllowed(Role::ThresholdField, U'5'));
}

} // namespace
} // namespace quenz

// The loupe and the readout on the file's own pixels: a reduced camera
// picture, the regions at the file's resolution the window reads for the
// session, and what the session makes of them, late, stale or broken.
#include "CoreFiles.h"
#include "window/CalibrationSession.h"
#include "window/Layout.h"
#include "window/LoupeImage.h"
#include "window/Readout.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace quenz {
namespace {

using testing::TemporaryFolder;

constexpr std::uint32_t kTarget = 0xFFFF0000;

struct OpenFile : PictureFile {};

// The colour of file pixel x, y of a camera picture whose one target pixel
// is red: every other pixel a grey of its own place.
std::uint32_t FileColour(int x, int y, FilePixel target)
{
    if (x == target.x && y == target.y)
        return kTarget;
    const std::uint32_t grey = std::uint32_t((x * 7 + y * 3) % 200);
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

// The picture as a load holds it: reduced, the target blended away.
Picture Held(PixelSize file, PixelSize held, FilePixel target)
{
    Picture full;
    full.width = file.width;
    full.height = file.height;
    full.fullSize = file;
    full.pixels.resize(std::size_t(file.width) * std::size_t(file.height));
    for (int y = 0; y < file.height; ++y)
        for (int x = 0; x < file.width; ++x)
            full.pixels[std::size_t(y) * std::size_t(file.width) + std::size_t(x)] =
                FileColour(x, y, target);
    Picture reduced = full.resampled(held.width, held.height);
    reduced.file = std::make_shared<const OpenFile>();
    return reduced;
}

// The region a window would read from the file.
FileRegion Read(const RegionRequest& request, FilePixel target, int channels = 0,
                std::uint16_t value = 0)
{
    FileRegion region;
    region.rect = request.rect;
    for (int y = request.rect.top; y <= request.rect.bottom(); ++y)
        for (int x = request.rect.left; x <= request.rect.right(); ++x) {
            region.pixels.push_back(FileColour(x, y, target));
            for (int c = 0; c < channels; ++c)
                region.samples.push_back(x == target.x && y == target.y
                                             ? value
                                             : std::uint16_t(c * 1000 + (x + y) % 1000));
        }
    return region;
}

// The loupe's colour at file pixel x, y, when it shows it.
std::optional<std::uint32_t> LoupeColour(const LoupeView& loupe, int x, int y)
{
    const FileRect shown = loupe::ShownPixels(loupe.mark);
    if (!shown.contains(x, y))
        return std::nullopt;
    const int unitX = loupe::Border + (x - shown.left) * loupe::Zoom + loupe::Zoom / 2;
    const int unitY = loupe::Border + (y - shown.top) * loupe::Zoom + loupe::Zoom / 2 - 1;
    return loupe.image[std::size_t(unitY) * loupe::Side + std::size_t(unitX)];
}

class SessionPixelsTest : public ::testing::Test {
protected:
    void open(Picture picture)
    {
        session_ = std::make_unique<CalibrationSession>(
            std::make_shared<const Picture>(std::move(picture)), folder_.path() / "config.ini",
            U'.', "C");
        started_ = session_->start();
    }

    TemporaryFolder folder_;
    std::unique_ptr<CalibrationSession> session_;
    SessionView started_;
};

// 1920x1080 held at 800x450, a center pixel spanning 2.4 file pixels.
TEST_F(SessionPixelsTest, TheLoupeShowsTheReducedPixelsUntilTheFileRegionComes)
{
    const FilePixel target{1337, 402};
    open(Held({1920, 1080}, {800, 450}, target));
    EXPECT_EQ(started_.readout, "图片 1920×1080　中心点原图 960–961,720–721　1 单位 = 2.4 像素");
    ASSERT_TRUE(started_.savedValues);
    EXPECT_NE(started_.savedValues->hint.find("1 单位 = 2.4 原图像素"), std::string::npos)
        << started_.savedValues->hint;

    SessionView view = session_->centerTyped("557,167");
    ASSERT_TRUE(view.loupe);
    EXPECT_EQ(view.loupe->mark, (FileRect{1336, 400, 3, 3}));
    EXPECT_EQ(view.readout, "图片 1920×1080　中心点原图 1336–1338,400–402　1 单位 = 2.4 像素");
    EXPECT_NE(LoupeColour(*view.loupe, target.x, target.y), kTarget) << "blended while reduced";
    ASSERT_TRUE(view.regionWanted);
    const RegionRequest request = *view.regionWanted;
    EXPECT_TRUE(request.rect.contains(loupe::ShownPixels(view.loupe->mark)));
    EXPECT_EQ(request.rect.width, 256);
    EXPECT_EQ(request.file, session_->picture()->file);

    // One read at a time: a move while it runs asks for nothing more.
    EXPECT_FALSE(session_->nudge({1, 0}).regionWanted);
    session_->nudge({-1, 0});

    view = session_->regionArrived(request.number, Read(request, target));
    ASSERT_TRUE(view.loupe) << "the loupe drawn again with the file's pixels";
    EXPECT_EQ(view.linger, LingerTimer::Unchanged) << "a region is no move of the user's";
    for (int y = 400; y <= 402; ++y)
        for (int x = 1336; x <= 1338; ++x)
            EXPECT_EQ(LoupeColour(*view.loupe, x, y), FileColour(x, y, target)) << x << ',' << y;
    EXPECT_EQ(LoupeColour(*view.loupe, target.x, target.y), kTarget);

    // Nudges inside the region need no other; a jump far off does.
    EXPECT_FALSE(session_->nudge({5, 5}).regionWanted);
    view = session_->centerTyped("100,400");
    ASSERT_TRUE(view.regionWanted);
    EXPECT_TRUE(view.regionWanted->rect.contains(loupe::ShownPixels(view.loupe->mark)));
    EXPECT_GT(view.regionWanted->number, request.number);
}

// Where the center lies at the file's edge, the region stays on the file.
TEST_F(SessionPixelsTest, RegionsStayInsideTheFile)
{
    open(Held({4000, 3000}, {800, 600}, {3999, 2999}));
    for (const char* center : {"0,0", "799,599", "799,0", "0,599"}) {
        open(Held({4000, 3000}, {800, 600}, {3999, 2999}));
        const SessionView view = session_->centerTyped(center);
        ASSERT_TRUE(view.regionWanted) << center;
        const FileRect rect = view.regionWanted->rect;
        EXPECT_TRUE((FileRect{0, 0, 4000, 3000}).contains(rect)) << center;
        EXPECT_TRUE(rect.contains(view.loupe->mark)) << center;
    }
}

TEST_F(SessionPixelsTest, LateBrokenOrFailedRegionsChangeNothing)
{
    const FilePixel target{1337, 402};
    open(Held({1920, 1080}, {800, 450}, target));
    const RegionRequest first = *session_->centerTyped("557,167").regionWanted;

    // A region for a picture since replaced: the read is given up, and what
    // still comes of it is dropped.
    const SessionView replaced = session_->newPicture(
        [&](PixelSize) {
            return Held({1920, 1080}, {800, 450}, {0, 0});
        },
        {800, 600});
    EXPECT_TRUE(replaced.cancelRegion);
    const SessionView late = session_->regionArrived(first.number, Read(first, target));
    EXPECT_FALSE(late.loupe);
    EXPECT_FALSE(late.readout);

    // A region of the wrong size or off the file is no region: the reduced
    // pixels stay, and nothing more is asked of a file that gave it.
    const RegionRequest second = *session_->centerTyped("557,167").regionWanted;
    FileRegion wrong = Read(second, target);
    wrong.pixels.pop_back();
    EXPECT_FALSE(session_->regionArrived(second.number, std::move(wrong)).loupe);
    EXPECT_FALSE(session_->centerTyped("10,10").regionWanted);

    open(Held({1920, 1080}, {800, 450}, target));
    const RegionRequest third = *session_->centerTyped("557,167").regionWanted;
    FileRegion off = Read(third, target);
    off.rect.left = 1900;
    EXPECT_FALSE(session_->regionArrived(third.number, std::move(off)).loupe);

    open(Held({1920, 1080}, {800, 450}, target));
    const RegionRequest fourth = *session_->centerTyped("557,167").regionWanted;
    EXPECT_FALSE(session_->regionFailed(fourth.number).loupe);
    EXPECT_FALSE(session_->centerTyped("10,10").regionWanted) << "asked once, not on every move";
}

// 16-bit grey, held reduced to 8 bits: the readout gives the file's own value
// at the pointed pixel once its region is read.
TEST_F(SessionPixelsTest, TheReadoutGivesTheFilesOwnSampleAtThePointedPixel)
{
    const FilePixel target{1502, 900};
    Picture grey = Held({2448, 2048}, {716, 600}, target);
    grey.sampleChannels = 1;
    grey.sampleBits = 16;
    open(std::move(grey));
    ASSERT_TRUE(started_.readoutTexts);
    EXPECT_NE(started_.readoutTexts->front().find("值 00000"), std::string::npos)
        << started_.readoutTexts->front();

    // The pointer over the middle of the target's file pixel, which lies
    // inside the range of the center pixel under it.
    const LayoutRect view = layout::PictureView;
    const double x = view.left + (target.x + 0.5) * 716 / 2448 / 2;
    const double y = view.top + (target.y + 0.5) * 600 / 2048 / 2;
    SessionView shown = session_->pointerAt(std::pair{x, y});
    ASSERT_TRUE(shown.readout);
    EXPECT_EQ(shown.readout->find("值"), std::string::npos) << "not known yet";
    ASSERT_TRUE(shown.regionWanted);
    EXPECT_TRUE(shown.regionWanted->rect.contains(target.x, target.y));

    shown = session_->regionArrived(shown.regionWanted->number,
                                    Read(*shown.regionWanted, target, 1, 4095));
    ASSERT_TRUE(shown.readout);
    EXPECT_EQ(*shown.readout, "指针 439,263　原图 1500–1503,897–900　RGB 255,0,0　值 4095");
}

TEST_F(SessionPixelsTest, AnUnappliedOrientationIsToldBesideTheSize)
{
    Picture turned = Held({400, 300}, {400, 300}, {0, 0});
    turned.orientationNotApplied = true;
    open(std::move(turned));
    EXPECT_EQ(started_.readout, "图片 400×300　方向未应用　中心点原图 200,150　1 单位 = 0.5 像素");
}

// A picture held at the file's own resolution, without samples beyond its
// colours, needs no region: the loupe shows its pixels at once.
TEST_F(SessionPixelsTest, APictureHeldWholeNeedsNoRegion)
{
    const FilePixel target{413, 287};
    open(Held({800, 600}, {800, 600}, target));
    const SessionView view = session_->centerTyped("413,287");
    EXPECT_FALSE(view.regionWanted);
    EXPECT_EQ(view.loupe->mark, (FileRect{413, 287, 1, 1}));
    EXPECT_EQ(LoupeColour(*view.loupe, target.x, target.y), kTarget);
    EXPECT_EQ(view.readout, "图片 800×600　中心点原图 413,287");
}

} // namespace
} // namespace quenz

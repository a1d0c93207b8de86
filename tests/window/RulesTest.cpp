/*
 * Checks the window's pure rules, the ones that turn plain values into a text, a size, a position
 * or a step, against expected results. The larger groups are tables: a case struct holds input and
 * result, its stream operator names the case in a failure, one parameterised test calls the rule,
 * and the instantiation lists the rows. Small groups loop over cases or positions inside a single
 * test. Nothing is kept from one case to the next, so rows may be added or reordered freely. The
 * two tests about places on the picture share the constant rectangle View.
 */
#include "platform/ErrorReport.h"
#include "platform/gui/ApplicationTitle.h"
#include "platform/gui/QtText.h"
#include "window/FramePlacement.h"
#include "window/Loupe.h"
#include "window/PictureView.h"
#include "window/SavedValuesLine.h"
#include "window/TForm1.h"

#include <climits>
#include <gtest/gtest.h>
#include <ostream>

namespace quenz {
namespace {

// Both members point at null-terminated literals and own nothing, so a row must not be built from
// a temporary string.
struct TitleCase {
    const char16_t* path;
    const char16_t* title;
};

// GoogleTest prints a failing parameter through this operator and finds it by argument-dependent
// lookup, so it has to stay in the namespace of TitleCase. Without it the report would show the
// raw bytes of two pointers.
std::ostream& operator<<(std::ostream& out, const TitleCase& c)
{
    return out << QString::fromUtf16(c.path).toStdString();
}

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, CutsAtFirstDotAndLowersAllButTheFirst)
{
    EXPECT_EQ(ApplicationTitle(QString::fromUtf16(GetParam().path)),
              QString::fromUtf16(GetParam().title));
}

// A row runs through three steps: the folder goes, the rest is cut at its first dot, and what
// follows the first character is lowered. "/opt/tool/TOOL.BETA.exe" becomes "TOOL.BETA.exe", then
// "TOOL", then "Tool". The first character keeps its case, so "quenzCalib" does not gain a
// capital. A name that starts with its dot, or a path that ends in a slash, leaves an empty title.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationTitleTest,
    ::testing::Values(TitleCase{u"/opt/tool/TOOL.BETA.exe", u"Tool"},
                      TitleCase{u"/work/build/QuenzCalib", u"Quenzcalib"},
                      TitleCase{u"quenzCalib", u"quenzcalib"},
                      // Dots in the folder do not count; only the file name's first one.
                      TitleCase{u"/home/a.b/Calib.v2", u"Calib"}, TitleCase{u"/x/.hidden", u""},
                      TitleCase{u"/x/dir/", u""}, TitleCase{u"/x/ÄBC", u"Äbc"},
                      TitleCase{u"/x/éÉÉ", u"ééé"}, TitleCase{u"/x/校准TOOL.x", u"校准tool"},
                      // A first character outside the BMP stays whole.
                      TitleCase{u"/x/\U0001D400AB", u"\U0001D400ab"}));

struct ReportCase {
    const char16_t* message;
    const char16_t* shown;
};

std::ostream& operator<<(std::ostream& out, const ReportCase& c)
{
    return out << QString::fromUtf16(c.message).toStdString();
}

class ErrorReportTextTest : public ::testing::TestWithParam<ReportCase> {};

// The rule compares the last character with U+002E, the full stop, and knows nothing of
// punctuation as such. That is why "why?" (U+003F) and "a/" (U+002F) gain a stop, while "stop!"
// (U+0021), "a-" (U+002D) and "done." itself do not. An empty message stays empty.
TEST_P(ErrorReportTextTest, AddsFullStopAfterCharactersAboveU002E)
{
    // The rule works on UTF-8 text, so message and expectation are both converted; the Chinese and
    // emoji rows make sure its last character is judged whole.
    EXPECT_EQ(ErrorReportText(Utf8Text(QString::fromUtf16(GetParam().message))),
              Utf8Text(QString::fromUtf16(GetParam().shown)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorReportTextTest,
    ::testing::Values(ReportCase{u"Invalid stream format", u"Invalid stream format."},
                      ReportCase{u"'' is not a valid floating point value",
                                 u"'' is not a valid floating point value."},
                      ReportCase{u"code 42", u"code 42."}, ReportCase{u"why?", u"why?."},
                      ReportCase{u"中文", u"中文."}, ReportCase{u"done.", u"done."},
                      ReportCase{u"stop!", u"stop!"}, ReportCase{u"file \"a\"", u"file \"a\""},
                      ReportCase{u"(see above)", u"(see above)"}, ReportCase{u"a-", u"a-"},
                      ReportCase{u"a/", u"a/."}, ReportCase{u"a,", u"a,"}, ReportCase{u"", u""},
                      ReportCase{u"emoji \U0001F600", u"emoji \U0001F600."}));

struct DrawnCase {
    QSize picture;
    QSize drawn;
};

std::ostream& operator<<(std::ostream& out, const DrawnCase& c)
{
    return out << c.picture.width() << "x" << c.picture.height();
}

class DrawnPictureSizeTest : public ::testing::TestWithParam<DrawnCase> {};

// The limit is 400x300 in each row. A picture that fits keeps its size; a larger one is scaled by
// the tighter of the two sides, and the other side is cut to a whole number, not rounded.
TEST_P(DrawnPictureSizeTest, ShrinksProportionallyWithTruncationNeverEnlarges)
{
    EXPECT_EQ(DrawnPictureSize(GetParam().picture, QSize(400, 300)), GetParam().drawn);
}

// 401x300 gives a height of 300 * 400 / 401 = 299.25, so 299; 400x301 gives a width of 398.67, so
// 398. Fitting 500x450 to the width would leave it 360 high, so the height decides: 500 * 300 /
// 450 = 333. A very narrow picture may lose its width altogether (3 * 300 / 1000 = 0), yet one
// that starts with no width comes out as 0x0.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawnPictureSizeTest,
    ::testing::Values(DrawnCase{{800, 600}, {400, 300}}, DrawnCase{{1600, 1200}, {400, 300}},
                      DrawnCase{{400, 300}, {400, 300}}, DrawnCase{{400, 200}, {400, 200}},
                      DrawnCase{{100, 50}, {100, 50}}, DrawnCase{{1000, 200}, {400, 80}},
                      DrawnCase{{200, 1000}, {60, 300}}, DrawnCase{{401, 300}, {400, 299}},
                      DrawnCase{{400, 301}, {398, 300}}, DrawnCase{{1000, 1000}, {300, 300}},
                      // Wider than tall but too tall after fitting the width.
                      DrawnCase{{500, 450}, {333, 300}}, DrawnCase{{3, 1000}, {0, 300}},
                      DrawnCase{{0, 0}, {0, 0}}, DrawnCase{{0, 500}, {0, 0}}));

struct PositionCase {
    QRect screen;
    QRect desktop;
    QSize frame;
    QPoint expected;
};

std::ostream& operator<<(std::ostream& out, const PositionCase& c)
{
    return out << c.screen.width() << "x" << c.screen.height() << "@" << c.screen.x() << ","
               << c.screen.y();
}

class InitialWindowPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(InitialWindowPositionTest, CentresOnPrimaryScreenNeverBeforeDesktopCorner)
{
    EXPECT_EQ(InitialWindowPosition(GetParam().screen, GetParam().desktop, GetParam().frame),
              GetParam().expected);
}

// Half of the space left over is cut to a whole number: (1024 - 573) / 2 = 225 and (768 - 475) / 2
// = 146. On the 500x400 screen at 100,50 centring would give an x of about 64, left of the
// desktop's corner, so the corner's 100 is taken; y is held at 50 in the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, InitialWindowPositionTest,
    ::testing::Values(PositionCase{{0, 0, 1024, 768}, {0, 0, 1024, 768}, {573, 475}, {225, 146}},
                      PositionCase{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {573, 475}, {673, 302}},
                      // Primary screen right of a second one that starts at a negative x.
                      PositionCase{{0, 0, 800, 600}, {-1280, 0, 2080, 1024}, {573, 475}, {113, 62}},
                      // A screen smaller than the window: kept at the desktop's corner.
                      PositionCase{{0, 0, 500, 400}, {0, 0, 500, 400}, {573, 475}, {0, 0}},
                      PositionCase{
                          {100, 50, 500, 400}, {100, 50, 500, 400}, {573, 475}, {100, 50}}));

// The view of the stored layout and the handle's size, in layout units.
const QRect View(88, 28, 400, 300);

// The rule limits the middle of the 200x150 handle, not its edges, so the handle may hang over the
// view by half its size. Its middle lies 100,75 from its corner and the view's pixels run from 88
// to 487 and from 28 to 327. The corner therefore stays within -12 to 387 and -47 to 252.
TEST(KeepMiddleOnView, MiddleStopsOnTheViewsBorderPixels)
{
    const struct {
        QPoint wanted;
        QPoint kept;
    } cases[] = {
        {{188, 103}, {188, 103}}, {{-12, -47}, {-12, -47}},    {{387, 252}, {387, 252}},
        {{-13, 103}, {-12, 103}}, {{388, 103}, {387, 103}},    {{188, -48}, {188, -47}},
        {{188, 253}, {188, 252}}, {{-5000, 9000}, {-12, 252}}, {{INT_MAX / 2, 0}, {387, 0}},
    };
    // The row with INT_MAX / 2 checks that a far-off position is limited without the sums on it
    // overflowing.
    for (const auto& c : cases)
        EXPECT_EQ(KeepMiddleOnView(QRect(c.wanted, QSize(200, 150)), View), c.kept)
            << c.wanted.x() << ',' << c.wanted.y();
}

TEST(ArrowStep, OneUnitTenWithShiftNothingElse)
{
    EXPECT_EQ(ArrowStep(Qt::Key_Left, Qt::NoModifier), QPoint(-1, 0));
    EXPECT_EQ(ArrowStep(Qt::Key_Right, Qt::NoModifier), QPoint(1, 0));
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::NoModifier), QPoint(0, -1));
    EXPECT_EQ(ArrowStep(Qt::Key_Down, Qt::NoModifier), QPoint(0, 1));
    EXPECT_EQ(ArrowStep(Qt::Key_Left, Qt::ShiftModifier), QPoint(-10, 0));
    // The keypad flag must not count as a modifier: Qt sets it for arrows on the number pad, and
    // on macOS for the ordinary arrow keys too.
    EXPECT_EQ(ArrowStep(Qt::Key_Down, Qt::ShiftModifier | Qt::KeypadModifier), QPoint(0, 10));
    // Control or Alt makes the key no step at all, even together with Shift. An empty result
    // differs from a step of 0,0: the key is not the rule's to handle.
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_Tab, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_PageUp, Qt::NoModifier), std::nullopt);
}

// Wherever the center lies on the view, the loupe stays on the view and
// keeps clear of the center and of the frame's square around it.
TEST(LoupePlace, NeverCoversTheCenterItMagnifies)
{
    const QSize loupe(Loupe::Side, Loupe::Side);
    // Tries all 400 * 300 positions, since the loupe has to change sides somewhere and an error
    // would show just there. The 13x13 square reaches six units to each side of the center. The
    // asserts end the test at the first bad position, which keeps a broken rule from printing
    // thousands of failures.
    for (int y = View.top(); y <= View.bottom(); ++y) {
        for (int x = View.left(); x <= View.right(); ++x) {
            const QRect placed(LoupePlace(View, QPoint(x, y), loupe), loupe);
            ASSERT_TRUE(View.contains(placed)) << x << ',' << y;
            ASSERT_FALSE(placed.intersects(QRect(x - 6, y - 6, 13, 13))) << x << ',' << y;
        }
    }
}

struct SavedCase {
    // Becomes the end of the test's name through the lambda at the table's end, so it must be
    // unique in the table and hold only letters, digits or underscores.
    const char* name;
    SavedValues saved;
    const char16_t* text;
};

std::ostream& operator<<(std::ostream& out, const SavedCase& c)
{
    return out << c.name;
}

class SavedValuesTextTest : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedValuesTextTest, SaysWhatTheFileHoldsOrWhyNot)
{
    EXPECT_EQ(SavedValuesText(GetParam().saved), QString::fromUtf16(GetParam().text));
}

// Builds the values of a file that could be read. An empty optional means that the key is absent,
// an empty string that it is there without a value; the text differs, as rows "NoY0" and
// "AsWritten" show.
SavedValues Read(std::optional<std::string> x0, std::optional<std::string> y0,
                 std::optional<std::string> aivalue)
{
    return {ReadState::Read, std::move(x0), std::move(y0), std::move(aivalue), std::string()};
}

// One missing coordinate replaces the whole center, since half a center says nothing useful. The
// reason given by the system appears for an unreadable file but not for a missing one.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedValuesTextTest,
    ::testing::Values(
        SavedCase{"All", Read("412", "288", "0.90"), u"已保存：中心点 412,288　阈值 0.90"},
        // Shown as the file has them, even when the tool would not write them.
        SavedCase{"AsWritten", Read("abc", "", "1,5"), u"已保存：中心点 abc,　阈值 1,5"},
        SavedCase{"NoY0", Read("412", std::nullopt, "0.90"), u"已保存：中心点 没有y0项　阈值 0.90"},
        SavedCase{"NoX0", Read(std::nullopt, "288", "0.90"), u"已保存：中心点 没有x0项　阈值 0.90"},
        SavedCase{"NoCenter", Read(std::nullopt, std::nullopt, "0.90"),
                  u"已保存：中心点 没有x0、y0项　阈值 0.90"},
        SavedCase{"NoThreshold", Read("412", "288", std::nullopt),
                  u"已保存：中心点 412,288　阈值 没有aivalue项"},
        SavedCase{"Missing", SavedValues{ReadState::Missing, {}, {}, {}, "No such file"},
                  u"已保存：配置文件config.ini不存在"},
        SavedCase{"Unreadable", SavedValues{ReadState::Unreadable, {}, {}, {}, "Permission denied"},
                  u"已保存：配置文件config.ini无法读取（Permission denied）"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quenz

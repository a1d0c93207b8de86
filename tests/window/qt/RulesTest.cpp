#include "platform/ErrorReport.h"
#include "platform/gui/QtText.h"
#include "window/qt/ApplicationTitle.h"
#include "window/qt/FrameKeys.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quenz {
namespace {

struct TitleCase {
    const char16_t* path;
    const char16_t* title;
};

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

TEST_P(ErrorReportTextTest, AddsFullStopAfterCharactersAboveU002E)
{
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

TEST(ArrowStep, OnePicturepixelTenWithShiftControlChangesNothingAltAndMetaNoNudge)
{
    EXPECT_EQ(ArrowStep(Qt::Key_Left, Qt::NoModifier), (CenterStep{-1, 0}));
    EXPECT_EQ(ArrowStep(Qt::Key_Right, Qt::NoModifier), (CenterStep{1, 0}));
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::NoModifier), (CenterStep{0, -1}));
    EXPECT_EQ(ArrowStep(Qt::Key_Down, Qt::NoModifier), (CenterStep{0, 1}));
    EXPECT_EQ(ArrowStep(Qt::Key_Left, Qt::ShiftModifier), (CenterStep{-10, 0}));
    EXPECT_EQ(ArrowStep(Qt::Key_Down, Qt::ShiftModifier | Qt::KeypadModifier), (CenterStep{0, 10}));
    EXPECT_EQ(ArrowStep(Qt::Key_Right, Qt::KeypadModifier), (CenterStep{1, 0}));
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::ControlModifier), (CenterStep{0, -1}));
    EXPECT_EQ(ArrowStep(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier),
              (CenterStep{-10, 0}));
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::MetaModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_Tab, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(ArrowStep(Qt::Key_PageUp, Qt::NoModifier), std::nullopt);
}

} // namespace
} // namespace quenz

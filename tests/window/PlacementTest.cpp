// The window's start-up place, the typed file name and the title, as both
// windows take them from the model and the core.
#include "platform/ApplicationTitle.h"
#include "window/ChosenFile.h"
#include "window/WindowPlacement.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <random>

namespace quenz {
namespace {

struct PlaceCase {
    LayoutRect screen;
    LayoutPoint desktop;
    LayoutSize frame;
    LayoutPoint expected;
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c)
{
    return out << c.screen.width << "x" << c.screen.height << "@" << c.screen.left << ","
               << c.screen.top;
}

class InitialWindowPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(InitialWindowPlaceTest, CentresOnPrimaryScreenNeverBeforeDesktopCorner)
{
    const LayoutPoint got =
        InitialWindowPlace(GetParam().screen, GetParam().desktop, GetParam().frame);
    EXPECT_EQ(got.x, GetParam().expected.x);
    EXPECT_EQ(got.y, GetParam().expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitialWindowPlaceTest,
    ::testing::Values(PlaceCase{{0, 0, 1024, 768}, {0, 0}, {573, 475}, {225, 146}},
                      PlaceCase{{0, 0, 1920, 1080}, {0, 0}, {573, 475}, {673, 302}},
                      // Primary screen right of a second one that starts at a negative x.
                      PlaceCase{{0, 0, 800, 600}, {-1280, 0}, {573, 475}, {113, 62}},
                      // A screen smaller than the window: kept at the desktop's corner.
                      PlaceCase{{0, 0, 500, 400}, {0, 0}, {573, 475}, {0, 0}},
                      PlaceCase{{100, 50, 500, 400}, {100, 50}, {573, 475}, {100, 50}}));

class ChosenFileNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of each case's own: ctest runs the cases side by side.
        folder_ = std::filesystem::temp_directory_path() /
                  ("quenz-chosen-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(ChosenFileNameTest, TypedBlanksAndControlsGoFromBothEnds)
{
    const std::filesystem::path name = folder_ / "picture.png";
    EXPECT_EQ(ChosenFileName(" \t" + name.string() + " \r\n"), name);
    EXPECT_EQ(ChosenFileName(name), name);
    EXPECT_EQ(ChosenFileName("  \t "), std::filesystem::path());
    // Only the ends: blanks inside a name stay.
    EXPECT_EQ(ChosenFileName(" a b.png "), std::filesystem::path("a b.png"));
}

TEST_F(ChosenFileNameTest, AnExistingNameStaysWholeEvenWithABlankAtItsEnd)
{
    const std::filesystem::path name = folder_ / "ends in blank ";
    std::ofstream(name) << "x";
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(ChosenFileName(name), name);
}

struct TitleCase {
    std::u16string_view path;
    std::u16string_view title;
};

std::ostream& operator<<(std::ostream& out, const TitleCase& c)
{
    return out << std::string(c.path.begin(), c.path.end());
}

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

// Each window lowers with its toolkit; here a lowering that marks what it was
// given shows which part is lowered.
TEST_P(ApplicationTitleTest, CutsAtFirstDotAndLowersAllButTheFirst)
{
    const auto lowerAscii = [](std::u16string_view rest) {
        std::u16string lower(rest);
        for (char16_t& ch : lower)
            if (ch >= u'A' && ch <= u'Z')
                ch = static_cast<char16_t>(ch - u'A' + u'a');
        return u"<" + lower + u">";
    };
    EXPECT_TRUE(ApplicationTitle(GetParam().path, lowerAscii) == GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationTitleTest,
    ::testing::Values(TitleCase{u"/opt/tool/TOOL.BETA.exe", u"T<ool>"},
                      TitleCase{u"/work/build/QuenzCalib", u"Q<uenzcalib>"},
                      TitleCase{u"quenzCalib", u"q<uenzcalib>"}, TitleCase{u"X.exe", u"X<>"},
                      // Dots in the folder do not count; only the file name's first one.
                      TitleCase{u"/home/a.b/Calib.v2", u"C<alib>"}, TitleCase{u"/x/.hidden", u""},
                      TitleCase{u"/x/dir/", u""},
                      // A first character outside the BMP stays whole.
                      TitleCase{u"/x/\U0001D400AB", u"\U0001D400<ab>"},
                      // A lone high surrogate is one character.
                      TitleCase{u"/x/\xD835", u"\xD835<>"}));

#ifdef _WIN32
TEST(ApplicationTitleOnWindows, BackslashSeparatesToo)
{
    EXPECT_TRUE(ApplicationTitle(u"C:\\Tools\\QuenzCalib.exe", [](std::u16string_view rest) {
                    return std::u16string(rest);
                }) == u"QuenzCalib");
}
#endif

} // namespace
} // namespace quenz

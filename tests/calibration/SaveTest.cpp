/*
 * Runs whole saves against a real file and compares the messages shown and the file's bytes
 * afterwards. Each save has two steps: CheckCenterPoint or CheckThreshold judges the typed text,
 * then RunSave takes that check, updates the file if the check allows it and reports to the sink.
 * A refused value must leave the file byte for byte as it was. The last tests cover the note shown
 * when the decimal symbol saved differs from the one the file held, which needs the report RunSave
 * fills in.
 */
#include "calibration/Save.h"

#include "CoreFiles.h"
#include "RecordingSink.h"
#include "calibration/CenterPoint.h"
#include "platform/PlatformError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quenz {
namespace {

using Messages = std::vector<std::string>;

// What the file holds before a save. Its center, 100,200, is not among the centers saved below, so
// a successful center save changes the bytes. Its threshold is 0.50, which some threshold rows
// write again.
const std::string OriginalFile = "[camera]\r\nx0=100\r\ny0=200\r\naivalue=0.50\r\n";

// The expected messages are spelled out here rather than taken from the code under test, so a
// change of wording or punctuation there fails these tests.
const std::string CenterSaved = "中心点已保存!";
const std::string CenterFormat = "当前中心点数据格式错误!";
const std::string CenterOutside = "当前中心点超出图片范围!";
const std::string ThresholdSaved = "返回阈值已保存!";
const std::string ThresholdRange = "无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!";
const std::string Unavailable = "配置文件config.ini不存在或者正在被使用";

// A real data/config.ini in a temporary folder, as the consuming program keeps it.
class SaveTest : public ::testing::Test {
protected:
    // Runs before each test and each parameter row, so no case sees what another one wrote.
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::create_directory(dir_.path() / "data"));
        path_ = dir_.path() / "data" / "config.ini";
        Write(OriginalFile);
    }

    void Write(const std::string& bytes) { testing::WriteFileBytes(path_, bytes); }

    std::string Read() const
    {
        // A missing file reads as a text that no case expects, so the comparison fails and shows
        // the reason.
        if (!std::filesystem::is_regular_file(path_))
            return "<no file>";
        return testing::ReadFileBytes(path_);
    }

    testing::TemporaryFolder dir_;
    std::filesystem::path path_;
    // Collects messages for as long as the test runs; a loop that compares them exactly after
    // several saves has to clear them itself.
    testing::RecordingSink sink_;
};

// One row: the typed text, all messages expected in order, and the whole file expected afterwards.
struct CenterCase {
    const char* text;
    Messages messages;
    std::string file;
};

// Takes its parameter through WithParamInterface because SaveTest already derives from Test;
// TestWithParam would bring in a second Test base.
class SaveCenterPointTest : public SaveTest, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(SaveCenterPointTest, WritesBothNumbersOrNothing)
{
    const CenterCase& c = GetParam();
    RunSave(CheckCenterPoint(c.text), path_, sink_);
    EXPECT_EQ(sink_.messages, c.messages);
    EXPECT_EQ(Read(), c.file);
}

// The row for an accepted center: only the x0 and y0 values change, while the section line, the
// threshold and the line ends stay as in OriginalFile.
CenterCase Saved(const char* text, const char* x, const char* y)
{
    return {text,
            {CenterSaved},
            std::string("[camera]\r\nx0=") + x + "\r\ny0=" + y + "\r\naivalue=0.50\r\n"};
}

// The row for a text that is not two whole numbers of 32 bits.
CenterCase Refused(const char* text)
{
    return {text, {CenterFormat}, OriginalFile};
}

// The row for a text that parses well but names a point off the picture; it differs from Refused
// only in the message.
CenterCase Outside(const char* text)
{
    return {text, {CenterOutside}, OriginalFile};
}

// The first argument is only a prefix for the test names, so it does not clash with the function
// Saved. The rows have no names of their own and are numbered by position.
INSTANTIATE_TEST_SUITE_P(
    Saved, SaveCenterPointTest,
    ::testing::Values(Saved("400,300", "400", "300"), Saved("420,290", "420", "290"),
                      // The picture's corners, odd pixels included.
                      Saved("0,0", "0", "0"), Saved("799,599", "799", "599"),
                      Saved("401,1", "401", "1"),
                      // Written in plain form, whatever blanks or zeros were typed.
                      Saved("400, 300", "400", "300"), Saved(" 007 , -0 ", "7", "0")));

// Numbers at the very ends of the 32-bit range still parse, so they count as outside, not as a
// format error.
INSTANTIATE_TEST_SUITE_P(OutsideThePicture, SaveCenterPointTest,
                         ::testing::Values(Outside("-1,0"), Outside("800,0"), Outside("0,600"),
                                           Outside("0,-1"), Outside("-100,300"),
                                           Outside("-2147483648,2147483647"),
                                           Outside("2147483647,0")));

// One past the 32-bit range, 2147483648, is a format error. A line break is refused as well, so
// typed text cannot add a line to the file.
INSTANTIATE_TEST_SUITE_P(Refused, SaveCenterPointTest,
                         ::testing::Values(Refused(""), Refused("400"), Refused("400,300,"),
                                           Refused("400,,300"), Refused(","), Refused("400,"),
                                           Refused(",300"), Refused("400\uFF0C300"),
                                           Refused("abc,def"), Refused("400,300\r\nx0=1"),
                                           Refused("400,2147483648")));

// A picture of another shape is drawn smaller, and the center must lie on
// what is drawn: the same refusal, the file untouched.
struct BoundedCase {
    // Names the shape in failure output only; the bounds decide the result.
    const char* picture;
    CenterBounds bounds;
    const char* text;
    bool saved;
};

TEST_F(SaveTest, CenterOutsideTheDrawnPictureIsRefused)
{
    const BoundedCase cases[] = {
        // Portrait 600x800, drawn 225x300.
        {"portrait", BoundsOfDrawnPicture(225, 300), "449,599", true},
        {"portrait", BoundsOfDrawnPicture(225, 300), "450,300", false},
        {"portrait", BoundsOfDrawnPicture(225, 300), "600,300", false},
        {"portrait", BoundsOfDrawnPicture(225, 300), "0,600", false},
        // Landscape 16:9, drawn 400x225.
        {"16:9", BoundsOfDrawnPicture(400, 225), "799,449", true},
        {"16:9", BoundsOfDrawnPicture(400, 225), "400,450", false},
        {"16:9", BoundsOfDrawnPicture(400, 225), "800,0", false},
        // 4:3 as ever.
        {"4:3", BoundsOfDrawnPicture(400, 300), "799,599", true},
        {"4:3", BoundsOfDrawnPicture(400, 300), "800,599", false},
        {"4:3", BoundsOfDrawnPicture(400, 300), "-1,0", false},
    };
    for (const BoundedCase& c : cases) {
        // Accepted rows change the file and every row adds a message, so both are reset for each
        // row within this single test.
        Write(OriginalFile);
        sink_.messages.clear();
        RunSave(CheckCenterPoint(c.text, c.bounds), path_, sink_);
        // The same text can pass or fail by the bounds alone: 600,300 is inside 800x600, but the
        // portrait's width is 2 * 225 = 450, so it is refused here.
        EXPECT_EQ(sink_.messages, Messages{c.saved ? CenterSaved : CenterOutside})
            << c.picture << ' ' << c.text;
        if (!c.saved)
            EXPECT_EQ(Read(), OriginalFile) << c.picture << ' ' << c.text;
        else
            EXPECT_NE(Read(), OriginalFile) << c.picture << ' ' << c.text;
    }
}

TEST_F(SaveTest, CenterWithoutTheFileIsReportedOnceAndCreatesNothing)
{
    // The text is valid, so the missing file is the only thing that can stop this save.
    ASSERT_TRUE(std::filesystem::remove(path_));
    RunSave(CheckCenterPoint("400,300"), path_, sink_);
    EXPECT_EQ(sink_.messages, Messages{Unavailable});
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SaveTest, CenterIsNotHalfWrittenWhenTheFileLacksY0)
{
    // The x0 line could be updated on its own. The unchanged bytes show that both keys must be
    // found before either is written.
    const std::string onlyX = "x0=100\r\naivalue=0.50\r\n";
    Write(onlyX);
    RunSave(CheckCenterPoint("400,300"), path_, sink_);
    EXPECT_EQ(sink_.messages, Messages{"配置文件config.ini中没有找到y0项，未保存!"});
    EXPECT_EQ(Read(), onlyX);
}

TEST_F(SaveTest, CenterSavedTwiceLeavesTheSecond)
{
    // The second save works on what the first one wrote, and must replace the values rather than
    // add lines.
    RunSave(CheckCenterPoint("1,2"), path_, sink_);
    RunSave(CheckCenterPoint("3,4"), path_, sink_);
    EXPECT_EQ(sink_.messages, (Messages{CenterSaved, CenterSaved}));
    EXPECT_EQ(Read(), "[camera]\r\nx0=3\r\ny0=4\r\naivalue=0.50\r\n");
}

// One row: the typed text, the user's decimal symbol, and the messages and file expected.
struct ThresholdCase {
    const char* text;
    char32_t symbol;
    Messages messages;
    std::string file;
};

class SaveThresholdTest : public SaveTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(SaveThresholdTest, WritesTheRoundedValueWhenInRange)
{
    const ThresholdCase& c = GetParam();
    const SaveCheck check = CheckThreshold(c.text, c.symbol);
    const bool saved = RunSave(check, path_, sink_);
    EXPECT_EQ(sink_.messages, c.messages);
    EXPECT_EQ(Read(), c.file);
    // The check holds what was written, for the field to show.
    const std::size_t at = c.file.find("aivalue=") + 8;
    if (c.messages == Messages{ThresholdSaved}) {
        // An assertion that ends the test here, because front() must not be called on an empty
        // list of pairs.
        ASSERT_TRUE(saved);
        // The position is just past the 8 characters of the key and its equals sign, and the 2
        // taken off are the final line end. For 0.95 the file has 40 bytes and the value starts at
        // 34, so 40 - 34 - 2 = 4 characters remain.
        EXPECT_EQ(check.pairs.front().second, c.file.substr(at, c.file.size() - at - 2));
    } else {
        EXPECT_FALSE(saved);
    }
}

// The row for an accepted threshold; the value is given as it must stand in the file, with two
// decimals and the symbol the user typed.
ThresholdCase Written(const char* text, char32_t symbol, const char* value)
{
    return {text,
            symbol,
            {ThresholdSaved},
            std::string("[camera]\r\nx0=100\r\ny0=200\r\naivalue=") + value + "\r\n"};
}

ThresholdCase OutOfRange(const char* text)
{
    return {text, U'.', {ThresholdRange}, OriginalFile};
}

// The value is rounded to two decimals. 0.125 is exact in binary, a true tie, and goes up to 0.13;
// 0.955 is stored slightly below its decimal value and becomes 0.95. For 0.5 and .5 the file ends
// up equal to OriginalFile, so there only the message and the returned value tell a save from a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Saved, SaveThresholdTest,
    ::testing::Values(Written("0.95", U'.', "0.95"), Written("0.5", U'.', "0.50"),
                      Written(".5", U'.', "0.50"), Written("0.125", U'.', "0.13"),
                      Written("0.955", U'.', "0.95"), Written("0.994", U'.', "0.99"),
                      Written(" 1e-2 ", U'.', "0.01"),
                      // The user's symbol is kept in the file.
                      Written("0,95", U',', "0,95"), Written("0,125", U',', "0,13")));

// The limits apply to the rounded value too: 0.999 would become 1.00 and 0.004 would become 0.00,
// so both are refused although they lie between 0 and 1 as typed.
INSTANTIATE_TEST_SUITE_P(Refused, SaveThresholdTest,
                         ::testing::Values(OutOfRange("0.999"), OutOfRange("0.995"),
                                           OutOfRange("0.001"), OutOfRange("0.004"),
                                           OutOfRange("1"), OutOfRange("0"), OutOfRange("-0.5"),
                                           OutOfRange("5.")));

TEST_F(SaveTest, ThresholdThatIsNoNumberThrowsAndWritesNothing)
{
    struct {
        const char* text;
        char32_t symbol;
        // The expected text quotes the input as typed. A point is no substitute when the user's
        // symbol is a comma, nor the reverse, and 1e39 is a number but lies beyond the
        // single-precision range, so it has an error of its own.
        const char* error;
    } const cases[] = {
        {"", U'.', "'' is not a valid floating point value"},
        {"0.9.5", U'.', "'0.9.5' is not a valid floating point value"},
        {"0.95", U',', "'0.95' is not a valid floating point value"},
        {"0,95", U'.', "'0,95' is not a valid floating point value"},
        {"1e39", U'.', "Floating point overflow"},
    };
    for (const auto& c : cases) {
        // Stays empty when nothing is thrown, so the comparison below fails in that case as well.
        std::string thrown;
        try {
            RunSave(CheckThreshold(c.text, c.symbol), path_, sink_);
        } catch (const PlatformError& error) {
            thrown = error.text();
        }
        EXPECT_EQ(thrown, c.error) << c.text;
        EXPECT_EQ(sink_.messages, Messages{}) << c.text;
        EXPECT_EQ(Read(), OriginalFile) << c.text;
    }
}

TEST_F(SaveTest, ThresholdWithoutTheFileShowsOnlyTheFilesMessage)
{
    ASSERT_TRUE(std::filesystem::remove(path_));
    EXPECT_FALSE(RunSave(CheckThreshold("0.95", U'.'), path_, sink_));
    EXPECT_EQ(sink_.messages, Messages{Unavailable});
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SaveTest, ThresholdWithoutAnAivalueLineIsNotReportedSaved)
{
    // Both center keys are present; a file without the key being saved is left alone rather than
    // given a new line.
    const std::string noThreshold = "x0=100\r\ny0=200\r\n";
    Write(noThreshold);
    RunSave(CheckThreshold("0.95", U'.'), path_, sink_);
    EXPECT_EQ(sink_.messages, Messages{"配置文件config.ini中没有找到aivalue项，未保存!"});
    EXPECT_EQ(Read(), noThreshold);
}

// The symbol a value in the file was written with: what follows its sign and
// leading digits, when a digit follows it.
TEST(DecimalSymbolOf, ValuesAsFilesHoldThem)
{
    // In 1e-3 a minus follows the e, and in 1. nothing follows the point, so neither has a symbol.
    // 0.9.5 is no valid number, yet its first point still counts. The Arabic decimal separator
    // shows that the symbol may take more than one byte.
    const struct {
        const char* value;
        std::optional<char32_t> symbol;
    } cases[] = {
        {"0.95", U'.'},  {"0,90", U','}, {".5", U'.'},    {",5", U','},
        {" -0.5", U'.'}, {"+0,5", U','}, {"12.34", U'.'}, {"0\u066B5", U'\u066B'},
        {"1", {}},       {"1.", {}},     {"1e-3", {}},    {"", {}},
        {"  ", {}},      {"abc", {}},    {"0.9.5", U'.'}, {"0 .5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimalSymbolOf(c.value), c.symbol) << c.value;
}

// The note comes from what the file held before the save, as the save read it.
TEST_F(SaveTest, ThresholdWithAnotherSymbolThanTheFilesIsNoted)
{
    const struct {
        const char* file;
        const char* typed;
        char32_t symbol;
        std::string note;
    } cases[] = {
        {"aivalue=0.50\r\n", "0,9", U',',
         "注意：按区域设置 de_DE.UTF-8 用小数点“,”保存，文件原来用“.”"},
        {"aivalue = 0,50\r\n", "0.9", U'.',
         "注意：按区域设置 de_DE.UTF-8 用小数点“.”保存，文件原来用“,”"},
        {"aivalue=0,50\r\n", "0,9", U',', ""},
        {"aivalue=1\r\n", "0,9", U',', ""},
        {"aivalue=\r\naivalue=0.5\r\n", "0,9", U',', ""}, // the first line's value counts
    };
    for (const auto& c : cases) {
        Write(c.file);
        const SaveCheck check = CheckThreshold(c.typed, c.symbol);
        // A fresh report for each row, so that the note cannot come from the file of an earlier
        // one.
        UpdateReport report;
        EXPECT_TRUE(RunSave(check, path_, sink_, report)) << c.file;
        // The locale's name is passed in and only quoted in the note; the symbols compared are the
        // check's and the one in the file's old value. An old value without a symbol, such as 1 or
        // an empty one, gives no note.
        EXPECT_EQ(DecimalSymbolNote(check, report, "de_DE.UTF-8"), c.note) << c.file;
    }
    // A center has no decimal symbol to differ.
    Write("x0=1.5\r\ny0=2,5\r\n");
    // The old values here do contain a point and a comma, so an empty note shows that a center
    // check is passed over whatever the file held.
    const SaveCheck center = CheckCenterPoint("1,2");
    UpdateReport report;
    EXPECT_TRUE(RunSave(center, path_, sink_, report));
    EXPECT_EQ(DecimalSymbolNote(center, report, "de_DE.UTF-8"), "");
}

} // namespace
} // namespace quenz

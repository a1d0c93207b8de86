// A save tells whether it changes a byte of the file: a key line that reads
// otherwise, a line end or a mark the save would write all count. Asked to,
// it then leaves a file that already reads so untouched; otherwise it rewrites
// it all the same, as the window's saves always have.
#include "Charsets.h"
#include "CoreFiles.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::kAsciiCharset;
using testing::kGbkCharset;
using testing::kUtf8Charset;
using testing::kUtf8LocaleMark;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;
using Pairs = std::vector<KeyValue>;

const std::string kMark = "\xEF\xBB\xBF";

// ASCII text as UTF-16LE with its mark.
std::string Utf16LE(std::string_view ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

struct UnchangedCase {
    const char* name;
    std::string charset;
    std::string before;
    Pairs pairs;
    bool changed;
    std::string after; // what a save writes when it changes the file
    Pairs previous;    // what the save found the keys held
};

std::ostream& operator<<(std::ostream& out, const UnchangedCase& c)
{
    return out << c.name;
}

// Rows of ASCII text name a character set that marks no file on any system;
// the UTF-8 rows show where one does.
const UnchangedCase kCases[] = {
    {"EveryKeyLineAsWritten", kAsciiCharset, "[cam]\r\nx0=400\r\ny0=300\r\n",
     Pairs{{"x0", "400"}, {"y0", "300"}}, false, "", Pairs{{"x0", "400"}, {"y0", "300"}}},
    {"EmptyValue", kAsciiCharset, "x0=\r\n", Pairs{{"x0", ""}}, false, "", Pairs{{"x0", ""}}},
    {"KeyGivenTwiceTheLastIsWritten", kAsciiCharset, "x0=2\r\n", Pairs{{"x0", "1"}, {"x0", "2"}},
     false, "", Pairs{{"x0", "2"}}},
    {"EveryLineHoldingTheKeyAsWritten", kAsciiCharset, "x0=1\r\n;\r\nx0=1\r\n", Pairs{{"x0", "1"}},
     false, "", Pairs{{"x0", "1"}}},
    {"ALaterLineHoldingTheKeyDiffers", kAsciiCharset, "x0=1\r\nx0=2\r\n", Pairs{{"x0", "1"}}, true,
     "x0=1\r\nx0=1\r\n", Pairs{{"x0", "1"}}},
    {"ValueOfTheSameLength", kAsciiCharset, "x0=2\r\n", Pairs{{"x0", "1"}}, true, "x0=1\r\n",
     Pairs{{"x0", "2"}}},
    {"BlanksAroundTheKey", kAsciiCharset, " x0 = 1\r\n", Pairs{{"x0", "1"}}, true, "x0=1\r\n",
     Pairs{{"x0", "1"}}},
    {"LoneLfOnAnotherLine", kAsciiCharset, "; a\nx0=1\r\n", Pairs{{"x0", "1"}}, true,
     "; a\r\nx0=1\r\n", Pairs{{"x0", "1"}}},
    {"LoneCrOnTheKeyLine", kAsciiCharset, "x0=1\ry0=2\r\n", Pairs{{"x0", "1"}}, true,
     "x0=1\r\ny0=2\r\n", Pairs{{"x0", "1"}}},
    {"LastLineOpen", kAsciiCharset, "x0=1\r\n; end", Pairs{{"x0", "1"}}, true, "x0=1\r\n; end\r\n",
     Pairs{{"x0", "1"}}},
    {"KeyLineOpen", kAsciiCharset, "x0=1", Pairs{{"x0", "1"}}, true, "x0=1\r\n",
     Pairs{{"x0", "1"}}},
    // Too long to be a value of ours: not reported, and of course changed.
    {"KeyLineTooLongToReport", kAsciiCharset, "x0=" + std::string(5000, 'v') + "\r\n",
     Pairs{{"x0", "1"}}, true, "x0=1\r\n", Pairs{}},
    {"MarkedUtf8", kUtf8Charset, kMark + "x0=\xE4\xB8\xAD\r\n", Pairs{{"x0", "\xE4\xB8\xAD"}},
     false, "", Pairs{{"x0", "\xE4\xB8\xAD"}}},
    // Where the system marks the UTF-8 files it writes, the mark is a change.
    {"Utf8LocaleWithoutMark", kUtf8Charset, "x0=\xE4\xB8\xAD\r\n", Pairs{{"x0", "\xE4\xB8\xAD"}},
     !kUtf8LocaleMark.empty(), kUtf8LocaleMark + "x0=\xE4\xB8\xAD\r\n",
     Pairs{{"x0", "\xE4\xB8\xAD"}}},
    {"NoUtf8GetsNoMark", kUtf8Charset, "n=\xFF\r\nx0=1\r\n", Pairs{{"x0", "1"}}, false, "",
     Pairs{{"x0", "1"}}},
    {"GbkValue", kGbkCharset, "x0=\xD6\xD0\r\n", Pairs{{"x0", "\xE4\xB8\xAD"}}, false, "",
     Pairs{{"x0", "\xE4\xB8\xAD"}}},
    {"Utf16OddLastByte", kUtf8Charset, Utf16LE("x0=1\r\n") + "\x41", Pairs{{"x0", "1"}}, false, "",
     Pairs{{"x0", "1"}}},
    {"Utf16LoneLf", kUtf8Charset, Utf16LE("x0=1\n"), Pairs{{"x0", "1"}}, true, Utf16LE("x0=1\r\n"),
     Pairs{{"x0", "1"}}},
};

class UnchangedSave : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(UnchangedSave, IsToldAndLeftAloneOnlyWhenAsked)
{
    const UnchangedCase& c = GetParam();
    const auto set = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "left alone when unchanged" : "always rewritten");
        TemporaryFolder dir;
        const auto path = WriteFileBytes(dir.path() / "config.ini", c.before);
        std::filesystem::last_write_time(path, set);
        // As the file system keeps it: some keep a coarser time than they are given.
        const auto past = std::filesystem::last_write_time(path);
        UpdateOptions options;
        options.charset = c.charset;
        options.skipUnchanged = skip;
        RecordingSink sink;
        UpdateReport report;

        EXPECT_TRUE(UpdateKeys(path, c.pairs, sink, options, report));

        EXPECT_EQ(sink.messages, Names{});
        EXPECT_EQ(report.changed, c.changed);
        EXPECT_EQ(report.previous, c.previous);
        EXPECT_EQ(ReadFileBytes(path), c.changed ? c.after : c.before);
        EXPECT_EQ(std::filesystem::last_write_time(path) == past, skip && !c.changed);
        EXPECT_EQ(FolderNames(dir.path()), Names{"config.ini"});
    }
}

INSTANTIATE_TEST_SUITE_P(Config, UnchangedSave, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

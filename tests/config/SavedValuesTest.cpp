// Reading what the configuration file holds now, as the status line and the
// command line's --show present it.
#include "config/SavedValues.h"

#include "Charsets.h"
#include "CoreFiles.h"

#include <gtest/gtest.h>

namespace quenz {
namespace {

using testing::kGbkCharset;
using testing::kLatin1Charset;
using testing::kUtf8Charset;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

struct ReadCase {
    const char* name;
    std::string bytes;
    std::string charset;
    // No value means the key is not found; an empty string means it is there with nothing after
    // the equals sign.
    std::optional<const char*> x0, y0, aivalue;
};

// Lets GoogleTest print a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

// Turns the pointer into a string, so that contents are compared and not addresses.
std::optional<std::string> Text(std::optional<const char*> value)
{
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

class SavedValuesRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SavedValuesRead, FindsEachKeyByTheUpdatersRule)
{
    const ReadCase& c = GetParam();
    TemporaryFolder dir;
    const std::filesystem::path path = WriteFileBytes(dir.path() / "config.ini", c.bytes);

    const SavedValues saved = ReadSavedValues(path, c.charset);

    EXPECT_EQ(saved.state, ReadState::Read);
    EXPECT_EQ(saved.x0, Text(c.x0));
    EXPECT_EQ(saved.y0, Text(c.y0));
    EXPECT_EQ(saved.aivalue, Text(c.aivalue));
}

// Puts the byte order mark FF FE first, then each unit low byte first: "x" becomes 78 00.
std::string Utf16LE(std::u16string_view text)
{
    std::string bytes("\xFF\xFE");
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// A key must be the whole name: maxx0=5 is passed over and x0=7 found. A lone CR ends a line, so
// x0=1 wins over the x0=2 behind it. A byte order mark outranks the charset passed in: utf8Mark is
// given Latin-1, which would turn the mark into three characters before x0. The utf16BE text holds
// zero bytes, so its length is given: 2 for the mark and 8 for "x0=5". Its literal is split so
// that \0 does not absorb the digit 0 as octal.
INSTANTIATE_TEST_SUITE_P(
    Files, SavedValuesRead,
    ::testing::Values(
        ReadCase{"crlf", "x0=412\r\ny0=288\r\naivalue=0.90\r\n", kUtf8Charset, "412", "288",
                 "0.90"},
        ReadCase{"blanksAroundKeyAndValue", " \tx0 = 412 \t\ny0\t=288\naivalue =0.9", kUtf8Charset,
                 "412", "288", "0.9"},
        ReadCase{"keyInsideAnotherNameIsNotTheKey", "maxx0=5\nx0=7\nay0=1\ny0=8\n", kUtf8Charset,
                 "7", "8", std::nullopt},
        ReadCase{"firstLineHoldingTheKeyWins", "x0=1\rx0=2\ry0=3\naivalue=0.5\n", kUtf8Charset, "1",
                 "3", "0.5"},
        ReadCase{"emptyValue", "x0=\ny0=  \naivalue=0.95", kUtf8Charset, "", "", "0.95"},
        ReadCase{"emptyFile", "", kUtf8Charset, std::nullopt, std::nullopt, std::nullopt},
        ReadCase{"utf8Mark", "\xEF\xBB\xBFx0=10\r\ny0=20\r\n", kLatin1Charset, "10", "20",
                 std::nullopt},
        ReadCase{"utf16LE", Utf16LE(u"[a]\r\nx0=33\r\ny0=44\r\naivalue=0.12\r\n"), kUtf8Charset,
                 "33", "44", "0.12"},
        ReadCase{"utf16BE",
                 std::string("\xFE\xFF\0x\0"
                             "0\0=\0"
                             "5",
                             10),
                 kUtf8Charset, "5", std::nullopt, std::nullopt},
        ReadCase{"localeCharsetGbk", "note=\xD6\xD0\nx0=\xD6\xD0\n", kGbkCharset, "中",
                 std::nullopt, std::nullopt},
        ReadCase{"invalidUtf8IsShownReplaced", "x0=4\xFF\n", kUtf8Charset, "4\xEF\xBF\xBD",
                 std::nullopt, std::nullopt}));

TEST(SavedValuesRead, TellsMissingFromUnreadable)
{
    TemporaryFolder dir;
    EXPECT_EQ(ReadSavedValues(dir.path() / "none.ini").state, ReadState::Missing);
    // A missing parent folder counts as a missing file, not as a read error.
    EXPECT_EQ(ReadSavedValues(dir.path() / "none" / "config.ini").state, ReadState::Missing);

    // The folder exists but has no contents to read as a file, so the result must carry an error
    // text.
    const SavedValues folder = ReadSavedValues(dir.path());
    EXPECT_EQ(folder.state, ReadState::Unreadable);
    EXPECT_FALSE(folder.error.empty());
}

} // namespace
} // namespace quenz

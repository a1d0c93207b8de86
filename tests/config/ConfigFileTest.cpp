// What a save does to the lines and bytes of the file.
#include "config/ConfigFile.h"

#include "Charsets.h"
#include "CoreFiles.h"
#include "RecordingSink.h"
#include "TestProgram.h"
#include "config/UpdateOptions.h"
#include "platform/Charset.h"
#include "platform/ErrorTexts.h"
#include "platform/LineFile.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::kAsciiCharset;
using testing::kGbkCharset;
using testing::kLatin1Charset;
using testing::kUtf8Charset;
using testing::kUtf8LocaleMark;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;

// Builds the expected message for absent keys by putting their names into the shared template.
// Several names go in as one string joined by commas without blanks, so Missing("a,b") stands for
// two keys.
std::string Missing(const char* keys)
{
    return Format(kConfigKeyMissingMessage, {keys});
}

// Gives each case its own folder and an empty sink, since GoogleTest builds a new fixture object
// per case. It does not derive from ::testing::Test, so it can be mixed in beside TestWithParam.
// The file itself is not created here; a test writes it first.
class ConfigFileFixture {
protected:
    ConfigFileFixture() : path_(dir_.path() / "config.ini") {}

    // Must stay declared before path_: members are built in declaration order, and the constructor
    // derives path_ from this folder.
    TemporaryFolder dir_;
    std::filesystem::path path_;
    RecordingSink sink_;
};

// One key saved into a file without a byte-order mark, in a UTF-8 locale.
struct LineCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;   // empty: the file must stay as it was
    std::string message; // empty: saved without a word
};

// GoogleTest prints a parameter through this operator when a case fails; without it the report
// would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const LineCase& c)
{
    return out << c.name;
}

class LineEdits : public ConfigFileFixture, public ::testing::TestWithParam<LineCase> {};

// Drives the one-key call and checks its four visible results: return value, message, file bytes
// and folder content. Success and silence go together, so a case with an expected message also
// expects false.
TEST_P(LineEdits, RewritesTheLinesThatHoldTheKey)
{
    const LineCase& c = GetParam();
    WriteFileBytes(path_, c.before);

    const bool saved = UpdateKey(path_, c.key, c.value, sink_);

    EXPECT_EQ(saved, c.message.empty());
    EXPECT_EQ(sink_.joined(), c.message);
    // An empty after means the old bytes must still be there, so a case cannot ask for a file that
    // ends up empty.
    EXPECT_EQ(ReadFileBytes(path_), c.after.empty() ? c.before : c.after);
    // The folder must hold the one file again, so a save may not leave a helper file behind.
    EXPECT_EQ(FolderNames(dir_.path()), Names{"config.ini"});
}

// A line matches when its text before the first '=', without surrounding blanks and tabs, equals
// the key; "x0" without '=' is no match. A matching line is rebuilt as key=value and loses its
// blanks. A save also turns line ends into CRLF and closes an open last line. In MixedEnds,
// "b=2\n\rx0=3" has two ends after b=2, a lone LF and a lone CR, so an empty line stands between
// them. NulBytesInOtherLines passes the length 12 because a plain literal would stop at the NUL.
const LineCase kLineCases[] = {
    {"ThreeLines",
     "x0=400\r\ny0=300\r\naivalue=0.95\r\n",
     "x0",
     "412",
     "x0=412\r\ny0=300\r\naivalue=0.95\r\n",
     {}},
    {"EveryHoldingLine", "x0=1\r\ny0=2\r\nx0=3\r\n", "x0", "9", "x0=9\r\ny0=2\r\nx0=9\r\n", {}},
    {"OnlyTheKeyAtTheStart",
     "maxx0=9\r\n;see x0\r\n[x0]\r\nx0=400\r\nx0y=1\r\nx0\r\n",
     "x0",
     "5",
     "maxx0=9\r\n;see x0\r\n[x0]\r\nx0=5\r\nx0y=1\r\nx0\r\n",
     {}},
    {"KeyInAValueIsNoMatch",
     "comment=see aivalue\r\naivalue=0.9\r\n",
     "aivalue",
     "0.50",
     "comment=see aivalue\r\naivalue=0.50\r\n",
     {}},
    {"BlanksAndTabsAroundTheKey",
     " \tx0 \t= 400\r\ny0\t=300\r\n",
     "x0",
     "7",
     "x0=7\r\ny0\t=300\r\n",
     {}},
    {"EmptyOldValue", "x0=\r\n", "x0", "3", "x0=3\r\n", {}},
    {"EmptyNewValue", "x0=400\r\ny0=300\r\n", "x0", "", "x0=\r\ny0=300\r\n", {}},
    {"CaseSensitive", "X0=400\r\n", "x0", "1", {}, Missing("x0")},
    {"OtherKeyOnly", "x0=400\r\n", "y0", "1", {}, Missing("y0")},
    {"OnlyInAComment", "comment=see aivalue\r\n", "aivalue", "0.5", {}, Missing("aivalue")},
    {"EmptyFile", "", "x0", "1", {}, Missing("x0")},
    {"OnlyAMark", "\xEF\xBB\xBF", "x0", "1", {}, Missing("x0")},
    {"LoneLineFeeds", "a=1\nx0=2\nb=3\n", "x0", "4", "a=1\r\nx0=4\r\nb=3\r\n", {}},
    {"LoneCarriageReturns", "a=1\rx0=2\rb=3\r", "x0", "4", "a=1\r\nx0=4\r\nb=3\r\n", {}},
    {"MixedEnds",
     "a=1\r\n\r\nb=2\n\rx0=3\r\r\nc",
     "x0",
     "4",
     "a=1\r\n\r\nb=2\r\n\r\nx0=4\r\n\r\nc\r\n",
     {}},
    {"LastLineWithoutEnd", "y0=1\r\nx0=2", "x0", "3", "y0=1\r\nx0=3\r\n", {}},
    {"EndsInLoneCarriageReturn", "x0=2\r", "x0", "3", "x0=3\r\n", {}},
    {"BlankLinesAndTrailingBlanksKept",
     "\r\n  \r\nx0=1\r\nz=2  \t\r\n",
     "x0",
     "2",
     "\r\n  \r\nx0=2\r\nz=2  \t\r\n",
     {}},
    {"NulBytesInOtherLines",
     std::string("a=\0b\r\nx0=1\r\n", 12),
     "x0",
     "2",
     std::string("a=\0b\r\nx0=2\r\n", 12),
     {}},
    {"ValueWrittenAsPassed", "x0=1\r\n", "x0", " 2 ;", "x0= 2 ;\r\n", {}},
};

// The case names become part of the test names, so within a table they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Config, LineEdits, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files in each encoding, with other lines that must come back as they were.
struct EncodingCase {
    const char* name;
    std::string charset; // the locale's, for files without a mark
    std::string before;
    // Passed as UTF-8 whatever the file's encoding; the save converts it.
    const char* value;
    std::string after;
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& c)
{
    return out << c.name;
}

// Splits each unit by hand, so the result does not depend on the machine's byte order. U+4E2D
// gives 2D 4E in little endian and 4E 2D in big endian. No mark is added; callers put kLE or kBE
// in front.
std::string Utf16(std::u16string_view text, bool bigEndian)
{
    std::string out;
    for (const char16_t unit : text) {
        const char hi = char(unit >> 8);
        const char lo = char(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Makes bytes that are no valid text readable in a failure report: FF FE becomes "ff fe".
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, 0xFF would be -1 and the shift below would give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty())
            out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

// Both marks must be defined above the table, which copies them while it is initialised; objects
// in one file are initialised from top to bottom.
const std::string kLE = "\xFF\xFE";
const std::string kBE = "\xFE\xFF";

// A mark decides the encoding before the charset does, as Utf8MarkKeptInAnyLocale shows under GBK.
// UTF-16 must be scanned by unit, not by byte: U+2000 holds the byte 20 and little-endian U+0A0D
// is stored as 0D 0A, yet neither is a blank or a line end. An odd last byte stays last, so a line
// end added to an open line goes before it. Without a mark, the new line is encoded in the
// charset, as E4 B8 AD to D6 D0 in GBK, while other lines keep their bytes even when these are
// invalid.
const EncodingCase kEncodingCases[] = {
    {"Utf8MarkKept", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\n\xE4\xB8\xAD=\xE6\x96\x87\n",
     "\xE4\xB8\xAD",
     "\xEF\xBB\xBF"
     "x0=\xE4\xB8\xAD\r\n\xE4\xB8\xAD=\xE6\x96\x87\r\n"},
    {"Utf8MarkKeptInAnyLocale", kGbkCharset,
     "\xEF\xBB\xBF"
     "x0=1\r\n",
     "\xE4\xB8\xAD",
     "\xEF\xBB\xBF"
     "x0=\xE4\xB8\xAD\r\n"},
    {"Utf16LE", kUtf8Charset, kLE + Utf16(u"\u4E2D=1\nx0=400\ry0=3", false), "\xE6\x96\x87",
     kLE + Utf16(u"\u4E2D=1\r\nx0=\u6587\r\ny0=3\r\n", false)},
    {"Utf16BE", kUtf8Charset, kBE + Utf16(u"x0=400\r\n\u4E2D=1\r\n", true), "412",
     kBE + Utf16(u"x0=412\r\n\u4E2D=1\r\n", true)},
    {"Utf16UnitsThatLookLikeBlanksAreNot", kUtf8Charset,
     kLE + Utf16(u"\u2000x0=1\r\n\u0A0Dx0=1\r\n x0=1\r\n", false), "2",
     kLE + Utf16(u"\u2000x0=1\r\n\u0A0Dx0=1\r\nx0=2\r\n", false)},
    {"Utf16OddLastByteKept", kUtf8Charset, kLE + Utf16(u"x0=1\r\n", false) + "\x41", "2",
     kLE + Utf16(u"x0=2\r\n", false) + "\x41"},
    {"Utf16OddByteAfterAnOpenLine", kUtf8Charset, kBE + Utf16(u"x0=1", true) + "\x41", "2",
     kBE + Utf16(u"x0=2\r\n", true) + "\x41"},
    {"Utf16NulAndLoneSurrogateKept", kUtf8Charset,
     kLE + Utf16(u"a=", false) + std::string("\0\0\0\xD8", 4) + Utf16(u"\r\nx0=1\n", false), "2",
     kLE + Utf16(u"a=", false) + std::string("\0\0\0\xD8", 4) + Utf16(u"\r\nx0=2\r\n", false)},
    // Windows marks UTF-8 files it writes under code page 65001; POSIX systems do not.
    {"SystemMarkInUtf8Locale", kUtf8Charset, "x0=1\n\xE4\xB8\xAD=2\n", "\xE4\xB8\xAD",
     kUtf8LocaleMark + "x0=\xE4\xB8\xAD\r\n\xE4\xB8\xAD=2\r\n"},
    // ...and never marks bytes that are no UTF-8, which a mark would make unsavable.
    {"GbkBytesAndBadUtf8KeptInUtf8Locale", kUtf8Charset,
     "; \xD6\xD0\xCE\xC4\r\nname=\xC0\x80\xFF\r\nx0=1\r\n\xB0\xA1=x0=2\n", "3",
     "; \xD6\xD0\xCE\xC4\r\nname=\xC0\x80\xFF\r\nx0=3\r\n\xB0\xA1=x0=2\r\n"},
    {"GbkLocaleEncodesTheNewLine", kGbkCharset, "\xD6\xD0=1\r\nx0=1\r\n",
     "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0=1\r\nx0=\xD6\xD0\xCE\xC4\r\n"},
    {"Latin1Locale", kLatin1Charset, "x0=1\r\ncaf\xE9=2\r\n", "\xC3\xA9",
     "x0=\xE9\r\ncaf\xE9=2\r\n"},
};

class Encodings : public ConfigFileFixture, public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, KeepTheEncodingAndTheUntouchedBytes)
{
    const EncodingCase& c = GetParam();
    WriteFileBytes(path_, c.before);
    const KeyValue pair{"x0", c.value};

    // The charset is passed in, so the result does not hang on the locale the tests run under.
    EXPECT_TRUE(UpdateKeys(path_, std::span(&pair, 1), sink_, UpdateOptions{c.charset, {}}));

    EXPECT_EQ(sink_.messages, Names{});
    // Compared as hex because many of these bytes would not print.
    EXPECT_EQ(Hex(ReadFileBytes(path_)), Hex(c.after));
}

INSTANTIATE_TEST_SUITE_P(Config, Encodings, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The process locale, as main set it from the environment, decides for files
// without a mark; one that cannot hold the value raises the platform's text.
TEST(ConfigLocale, ProcessLocaleCharsetIsUsed)
{
    TemporaryFolder dir;
    const std::filesystem::path path = WriteFileBytes(dir.path() / "config.ini", "x0=1\r\n");
    RecordingSink sink;
    std::string expected;
    try {
        // Only the encoding stands inside the try, so it alone chooses the branch: a charset
        // without U+00E9, such as ASCII, leads to the catch, where the save has to fail too.
        expected = EncodeText("x0=\u00E9\r\n", TextEncoding::LocaleCharset, LocaleCharset());
    } catch (const PlatformError&) {
        EXPECT_THROW(UpdateKey(path, "x0", "\u00E9", sink), PlatformError) << LocaleCharset();
        // The failed save must not have emptied or shortened the file.
        EXPECT_EQ(ReadFileBytes(path), "x0=1\r\n");
        return;
    }

    ASSERT_TRUE(UpdateKey(path, "x0", "\u00E9", sink));

    EXPECT_EQ(ReadFileBytes(path), expected);
}

// Text the file cannot hold, and a marked file that is not UTF-8, raise the
// platform's text and leave the file as it was.
struct BadTextCase {
    const char* name;
    std::string charset;
    std::string before;
    const char* value;
};

std::ostream& operator<<(std::ostream& out, const BadTextCase& c)
{
    return out << c.name;
}

// In the marked cases the value is a plain "2", so only an untouched line can cause the error. ED
// A0 80 encodes the surrogate U+D800, E4 B8 lacks its third byte, and F4 90 80 80 would be
// U+110000, one past the last code point. GbkAfterMark shows that the charset does not rescue a
// marked file. The last three cases turn this round: the file is plain and the value has no place
// in the charset.
const BadTextCase kBadTextCases[] = {
    {"OverlongAfterMark", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xC0\x80\r\n",
     "2"},
    {"SurrogateAfterMark", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xED\xA0\x80\r\n",
     "2"},
    {"StrayContinuationAfterMark", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\r\n\x80\r\n",
     "2"},
    {"CutOffAtTheEndAfterMark", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xE4\xB8",
     "2"},
    {"PastTheLastCodePointAfterMark", kUtf8Charset,
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xF4\x90\x80\x80",
     "2"},
    {"GbkAfterMark", kGbkCharset,
     "\xEF\xBB\xBF"
     "x0=1\r\n\xD6\xD0=1\r\n",
     "2"},
    {"ValueOutsideAscii", kAsciiCharset, "x0=1\r\n", "\xC3\xA9"},
    {"ValueOutsideLatin1", kLatin1Charset, "x0=1\r\n", "\xE4\xB8\xAD"},
    {"ValueOutsideGbk", kGbkCharset, "x0=1\r\n", "\xF0\x9F\x98\x80"},
};

class BadText : public ConfigFileFixture, public ::testing::TestWithParam<BadTextCase> {};

// Bad text arrives as an exception and leaves the sink empty, unlike a missing key, which is a
// message and a false return.
TEST_P(BadText, RaisesTheNoMappingErrorAndKeepsTheFile)
{
    const BadTextCase& c = GetParam();
    WriteFileBytes(path_, c.before);
    const KeyValue pair{"x0", c.value};

    try {
        UpdateKeys(path_, std::span(&pair, 1), sink_, UpdateOptions{c.charset, {}});
        // Does not end the test, so the checks after the catch still run and show what happened to
        // the file.
        ADD_FAILURE() << "no error raised";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), "No mapping for the Unicode character exists in "
                                "the target multi-byte code page");
    }
    EXPECT_EQ(sink_.messages, Names{});
    EXPECT_EQ(ReadFileBytes(path_), c.before);
    // FileMissingOrLocked is false just when the file is there and free, so the exception must
    // have let go of it on its way out.
    EXPECT_FALSE(FileMissingOrLocked(path_)) << "the reservation outlived the error";
}

INSTANTIATE_TEST_SUITE_P(Config, BadText, ::testing::ValuesIn(kBadTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A large marked file is checked whole; a character across any boundary is
// still one character, and a broken one at the very end still fails.
class LargeMarkedFile : public ConfigFileFixture, public ::testing::TestWithParam<bool> {};

// One test covers both outcomes: the valid file must reach the end of the try, the broken one must
// reach the catch, and each branch checks that it was entered by the right case.
TEST_P(LargeMarkedFile, IsCheckedWhole)
{
    const bool broken = GetParam();
    std::string before = "\xEF\xBB\xBF"
                         "x0=1\r\n";
    // The mark and first line take 3 + 6 = 9 bytes, so each three-byte character starts at a
    // multiple of 3. No power of two is such a multiple, so a read block of 64 KiB or 1 MiB ends
    // inside a character. Changing the first line's length can shift this.
    while (before.size() < (3u << 20)) {
        before += "\xE4\xB8\xAD";
    }
    if (broken) {
        // The first two bytes of a three-byte character, with nothing after them.
        before += "\xE4\xB8";
    }
    WriteFileBytes(path_, before);

    try {
        EXPECT_EQ(UpdateKey(path_, "x0", "2", sink_), true);
        EXPECT_FALSE(broken) << "no error raised";
        // substr(9) skips the mark and the old first line. The long last line had no end, so the
        // save adds one.
        EXPECT_EQ(ReadFileBytes(path_), "\xEF\xBB\xBF"
                                        "x0=2\r\n" +
                                            before.substr(9) + "\r\n");
    } catch (const PlatformError& error) {
        EXPECT_TRUE(broken) << error.text();
        EXPECT_EQ(ReadFileBytes(path_), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Config, LargeMarkedFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CutOffAtTheEnd" : "Valid"; });

// Several keys in one read and one write, all or nothing.
struct SeveralCase {
    const char* name;
    std::vector<KeyValue> pairs;
    std::string after; // empty: untouched
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const SeveralCase& c)
{
    return out << c.name;
}

const std::string kThreeKeys = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";

// One absent key stops the whole save: in OneMissing x0 exists but keeps 400. The message names
// just the absent keys, in the order asked and without repeats, so a, x0, b gives "a,b". An empty
// list counts as success, though nothing is written.
const SeveralCase kSeveralCases[] = {
    {"BothKeys", {{"x0", "412"}, {"y0", "288"}}, "x0=412\r\ny0=288\r\naivalue=0.95\r\n", {}},
    {"OneMissing", {{"x0", "412"}, {"z0", "1"}}, {}, Missing("z0")},
    {"AllMissingJoined", {{"a", "1"}, {"x0", "1"}, {"b", "2"}}, {}, Missing("a,b")},
    {"RepeatedKeyTakesTheLastValue",
     {{"x0", "1"}, {"x0", "2"}},
     "x0=2\r\ny0=300\r\naivalue=0.95\r\n",
     {}},
    {"RepeatedMissingKeyNamedOnce", {{"q", "1"}, {"q", "2"}}, {}, Missing("q")},
    {"NoKeysWritesNothing", {}, {}, {}},
};

class SeveralKeys : public ConfigFileFixture, public ::testing::TestWithParam<SeveralCase> {};

TEST_P(SeveralKeys, SaveAllOrNothing)
{
    const SeveralCase& c = GetParam();
    WriteFileBytes(path_, kThreeKeys);

    EXPECT_EQ(UpdateKeys(path_, c.pairs, sink_), c.message.empty());

    EXPECT_EQ(sink_.joined(), c.message);
    // Untouched is expected both when a key is missing and when no key was given; the return value
    // above tells the two apart.
    EXPECT_EQ(ReadFileBytes(path_), c.after.empty() ? kThreeKeys : c.after);
}

INSTANTIATE_TEST_SUITE_P(Config, SeveralKeys, ::testing::ValuesIn(kSeveralCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window shows a modal box from the sink; the file must be free by then.
class CheckingSink : public MessageSink {
public:
    explicit CheckingSink(std::filesystem::path path) : path_(std::move(path)) {}
    // Tests the file from inside the call, the one moment that matters: a modal box would hold the
    // caller here for as long as it is open.
    void showMessage(const std::string&) override { freeWhileShown = !FileMissingOrLocked(path_); }
    // Starts false, so a sink that is never called fails the test as well.
    bool freeWhileShown = false;

private:
    std::filesystem::path path_;
};

// Asks for a key the file lacks, since that is what makes the save show a message.
TEST(ConfigSink, FileIsReleasedBeforeTheMessage)
{
    TemporaryFolder dir;
    const std::filesystem::path path = WriteFileBytes(dir.path() / "config.ini", "y0=1\r\n");
    CheckingSink sink(path);

    EXPECT_FALSE(UpdateKey(path, "x0", "1", sink));

    EXPECT_TRUE(sink.freeWhileShown);
}

TEST(ConfigPath, IsDataConfigIniBesideTheExecutable)
{
    const std::filesystem::path path = ConfigFilePath();

    EXPECT_EQ(path.filename(), "config.ini");
    EXPECT_EQ(path.parent_path().filename(), "data");
    // Compares the folders on disk rather than their spelling, so a link or a relative part in
    // either path does no harm. Both must exist, but the data folder is checked by name alone and
    // need not.
    EXPECT_TRUE(std::filesystem::equivalent(path.parent_path().parent_path(),
                                            testing::TestProgramPath().parent_path()))
        << path.string();
}

} // namespace
} // namespace quenz

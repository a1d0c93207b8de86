// What a save does to the lines and bytes of the file.
#include "config/ConfigFile.h"

#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/UpdateOptions.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

namespace quenz {
namespace {

using testing::ReadBytes;
using testing::RecordingSink;
using testing::WriteBytes;

QByteArray Missing(const char* keys)
{
    return kConfigKeyMissingMessage.arg(QString::fromUtf8(keys)).toUtf8();
}

class ConfigFileFixture {
protected:
    ConfigFileFixture() : path_(dir_.filePath(QStringLiteral("config.ini"))) {}

    QTemporaryDir dir_;
    QString path_;
    RecordingSink sink_;
};

// One key saved into a file without a byte-order mark, in a UTF-8 locale.
struct LineCase {
    const char* name;
    QByteArray before;
    const char* key;
    const char* value;
    QByteArray after;   // empty: the file must stay as it was
    QByteArray message; // empty: saved without a word
};

std::ostream& operator<<(std::ostream& out, const LineCase& c)
{
    return out << c.name;
}

class LineEdits : public ConfigFileFixture, public ::testing::TestWithParam<LineCase> {};

TEST_P(LineEdits, RewritesTheLinesThatHoldTheKey)
{
    const LineCase& c = GetParam();
    WriteBytes(path_, c.before);

    const bool saved =
        rwiniFile(PathFromQt(path_), QString::fromUtf8(c.key), QString::fromUtf8(c.value), sink_);

    EXPECT_EQ(saved, c.message.isEmpty());
    EXPECT_EQ(sink_.messages.join(u'|').toUtf8(), c.message);
    EXPECT_EQ(ReadBytes(path_), c.after.isEmpty() ? c.before : c.after);
    EXPECT_EQ(testing::FolderEntries(dir_.path()), QStringList{QStringLiteral("config.ini")});
}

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
     QByteArray("a=\0b\r\nx0=1\r\n", 12),
     "x0",
     "2",
     QByteArray("a=\0b\r\nx0=2\r\n", 12),
     {}},
    {"ValueWrittenAsPassed", "x0=1\r\n", "x0", " 2 ;", "x0= 2 ;\r\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Config, LineEdits, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files in each encoding, with other lines that must come back as they were.
struct EncodingCase {
    const char* name;
    QByteArray charset; // the locale's, for files without a mark
    QByteArray before;
    const char* value;
    QByteArray after;
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& c)
{
    return out << c.name;
}

QByteArray Utf16(const char16_t* text, bool bigEndian)
{
    QByteArray out;
    for (const char16_t* p = text; *p != 0; ++p) {
        const char hi = char(*p >> 8);
        const char lo = char(*p & 0xFF);
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                         : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

const QByteArray kLE = "\xFF\xFE";
const QByteArray kBE = "\xFE\xFF";

const EncodingCase kEncodingCases[] = {
    {"Utf8MarkKept", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\n\xE4\xB8\xAD=\xE6\x96\x87\n",
     "\xE4\xB8\xAD",
     "\xEF\xBB\xBF"
     "x0=\xE4\xB8\xAD\r\n\xE4\xB8\xAD=\xE6\x96\x87\r\n"},
    {"Utf8MarkKeptInAnyLocale", "GBK",
     "\xEF\xBB\xBF"
     "x0=1\r\n",
     "\xE4\xB8\xAD",
     "\xEF\xBB\xBF"
     "x0=\xE4\xB8\xAD\r\n"},
    {"Utf16LE", "UTF-8", kLE + Utf16(u"\u4E2D=1\nx0=400\ry0=3", false), "\xE6\x96\x87",
     kLE + Utf16(u"\u4E2D=1\r\nx0=\u6587\r\ny0=3\r\n", false)},
    {"Utf16BE", "UTF-8", kBE + Utf16(u"x0=400\r\n\u4E2D=1\r\n", true), "412",
     kBE + Utf16(u"x0=412\r\n\u4E2D=1\r\n", true)},
    {"Utf16UnitsThatLookLikeBlanksAreNot", "UTF-8",
     kLE + Utf16(u"\u2000x0=1\r\n\u0A0Dx0=1\r\n x0=1\r\n", false), "2",
     kLE + Utf16(u"\u2000x0=1\r\n\u0A0Dx0=1\r\nx0=2\r\n", false)},
    {"Utf16OddLastByteKept", "UTF-8", kLE + Utf16(u"x0=1\r\n", false) + "\x41", "2",
     kLE + Utf16(u"x0=2\r\n", false) + "\x41"},
    {"Utf16OddByteAfterAnOpenLine", "UTF-8", kBE + Utf16(u"x0=1", true) + "\x41", "2",
     kBE + Utf16(u"x0=2\r\n", true) + "\x41"},
    {"Utf16NulAndLoneSurrogateKept", "UTF-8",
     kLE + Utf16(u"a=", false) + QByteArray("\0\0\0\xD8", 4) + Utf16(u"\r\nx0=1\n", false), "2",
     kLE + Utf16(u"a=", false) + QByteArray("\0\0\0\xD8", 4) + Utf16(u"\r\nx0=2\r\n", false)},
    {"NoMarkAddedInUtf8Locale", "UTF-8", "x0=1\n\xE4\xB8\xAD=2\n", "\xE4\xB8\xAD",
     "x0=\xE4\xB8\xAD\r\n\xE4\xB8\xAD=2\r\n"},
    {"GbkBytesAndBadUtf8KeptInUtf8Locale", "UTF-8",
     "; \xD6\xD0\xCE\xC4\r\nname=\xC0\x80\xFF\r\nx0=1\r\n\xB0\xA1=x0=2\n", "3",
     "; \xD6\xD0\xCE\xC4\r\nname=\xC0\x80\xFF\r\nx0=3\r\n\xB0\xA1=x0=2\r\n"},
    {"GbkLocaleEncodesTheNewLine", "GBK", "\xD6\xD0=1\r\nx0=1\r\n", "\xE4\xB8\xAD\xE6\x96\x87",
     "\xD6\xD0=1\r\nx0=\xD6\xD0\xCE\xC4\r\n"},
    {"Latin1Locale", "ISO-8859-1", "x0=1\r\ncaf\xE9=2\r\n", "\xC3\xA9", "x0=\xE9\r\ncaf\xE9=2\r\n"},
};

class Encodings : public ConfigFileFixture, public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, KeepTheEncodingAndTheUntouchedBytes)
{
    const EncodingCase& c = GetParam();
    WriteBytes(path_, c.before);
    const KeyValue pair{QStringLiteral("x0"), QString::fromUtf8(c.value)};

    EXPECT_TRUE(
        UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink_, UpdateOptions{c.charset, {}}));

    EXPECT_EQ(sink_.messages, QStringList{});
    EXPECT_EQ(ReadBytes(path_).toHex(' '), c.after.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Config, Encodings, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The process locale as QCoreApplication set it decides for files without a mark.
TEST(ConfigLocale, ProcessLocaleCharsetIsUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    WriteBytes(path, "x0=1\r\n");
    RecordingSink sink;

    ASSERT_TRUE(rwiniFile(PathFromQt(path), QStringLiteral("x0"), QStringLiteral("\u00E9"), sink));

    EXPECT_EQ(ReadBytes(path), EncodeText(QStringLiteral("x0=\u00E9\r\n"),
                                          TextEncoding::LocaleCharset, LocaleCharset()));
}

// Text the file cannot hold, and a marked file that is not UTF-8, raise the
// platform's text and leave the file as it was.
struct BadTextCase {
    const char* name;
    QByteArray charset;
    QByteArray before;
    const char* value;
};

std::ostream& operator<<(std::ostream& out, const BadTextCase& c)
{
    return out << c.name;
}

const BadTextCase kBadTextCases[] = {
    {"OverlongAfterMark", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xC0\x80\r\n",
     "2"},
    {"SurrogateAfterMark", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xED\xA0\x80\r\n",
     "2"},
    {"StrayContinuationAfterMark", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\r\n\x80\r\n",
     "2"},
    {"CutOffAtTheEndAfterMark", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xE4\xB8",
     "2"},
    {"PastTheLastCodePointAfterMark", "UTF-8",
     "\xEF\xBB\xBF"
     "x0=1\r\na=\xF4\x90\x80\x80",
     "2"},
    {"GbkAfterMark", "GBK",
     "\xEF\xBB\xBF"
     "x0=1\r\n\xD6\xD0=1\r\n",
     "2"},
    {"ValueOutsideAscii", "ANSI_X3.4-1968", "x0=1\r\n", "\xC3\xA9"},
    {"ValueOutsideLatin1", "ISO-8859-1", "x0=1\r\n", "\xE4\xB8\xAD"},
    {"ValueOutsideGbk", "GBK", "x0=1\r\n", "\xF0\x9F\x98\x80"},
};

class BadText : public ConfigFileFixture, public ::testing::TestWithParam<BadTextCase> {};

TEST_P(BadText, RaisesTheNoMappingErrorAndKeepsTheFile)
{
    const BadTextCase& c = GetParam();
    WriteBytes(path_, c.before);
    const KeyValue pair{QStringLiteral("x0"), QString::fromUtf8(c.value)};

    try {
        UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink_, UpdateOptions{c.charset, {}});
        ADD_FAILURE() << "no error raised";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No mapping for the Unicode character exists in "
                                               "the target multi-byte code page"));
    }
    EXPECT_EQ(sink_.messages, QStringList{});
    EXPECT_EQ(ReadBytes(path_), c.before);
    EXPECT_FALSE(FileMissingOrLocked(PathFromQt(path_))) << "the reservation outlived the error";
}

INSTANTIATE_TEST_SUITE_P(Config, BadText, ::testing::ValuesIn(kBadTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A large marked file is checked in pieces; a character across a piece
// boundary is still one character, and a broken one at the very end still fails.
class LargeMarkedFile : public ConfigFileFixture, public ::testing::TestWithParam<bool> {};

TEST_P(LargeMarkedFile, IsCheckedWhole)
{
    const bool broken = GetParam();
    QByteArray before = "\xEF\xBB\xBF"
                        "x0=1\r\n";
    while (before.size() < (3 << 20)) {
        before += "\xE4\xB8\xAD";
    }
    if (broken) {
        before += "\xE4\xB8";
    }
    WriteBytes(path_, before);

    try {
        EXPECT_EQ(rwiniFile(PathFromQt(path_), QStringLiteral("x0"), QStringLiteral("2"), sink_),
                  true);
        EXPECT_FALSE(broken) << "no error raised";
        EXPECT_EQ(ReadBytes(path_), "\xEF\xBB\xBF"
                                    "x0=2\r\n" +
                                        before.sliced(9) + "\r\n");
    } catch (const PlatformError& error) {
        EXPECT_TRUE(broken) << qPrintable(error.text());
        EXPECT_EQ(ReadBytes(path_), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Config, LargeMarkedFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CutOffAtTheEnd" : "Valid"; });

// Several keys in one read and one write, all or nothing.
struct SeveralCase {
    const char* name;
    std::vector<KeyValue> pairs;
    QByteArray after; // empty: untouched
    QByteArray message;
};

std::ostream& operator<<(std::ostream& out, const SeveralCase& c)
{
    return out << c.name;
}

const QByteArray kThreeKeys = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";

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
    WriteBytes(path_, kThreeKeys);

    EXPECT_EQ(UpdateKeys(PathFromQt(path_), c.pairs, sink_), c.message.isEmpty());

    EXPECT_EQ(sink_.messages.join(u'|').toUtf8(), c.message);
    EXPECT_EQ(ReadBytes(path_), c.after.isEmpty() ? kThreeKeys : c.after);
}

INSTANTIATE_TEST_SUITE_P(Config, SeveralKeys, ::testing::ValuesIn(kSeveralCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window shows a modal box from the sink; the file must be free by then.
class CheckingSink : public MessageSink {
public:
    explicit CheckingSink(QString path) : path_(std::move(path)) {}
    void showMessage(const QString&) override
    {
        freeWhileShown = !FileMissingOrLocked(PathFromQt(path_));
    }
    bool freeWhileShown = false;

private:
    QString path_;
};

TEST(ConfigSink, FileIsReleasedBeforeTheMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    WriteBytes(path, "y0=1\r\n");
    CheckingSink sink(path);

    EXPECT_FALSE(rwiniFile(PathFromQt(path), QStringLiteral("x0"), QStringLiteral("1"), sink));

    EXPECT_TRUE(sink.freeWhileShown);
}

// A copy of this program in a folder named with byte 0xFF, which no text can
// hold, finds and saves the data/config.ini beside it.
TEST(ConfigPath, FolderNamedWithAByteThatIsNoText)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = PathFromQt(dir.path()) / "\xFF";
    std::filesystem::create_directories(folder / "data");
    const testing::RemovedAtEnd removed{folder};
    const std::filesystem::path copy = folder / "config_tests";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::error_code linked;
    std::filesystem::create_hard_link(self, copy, linked);
    if (linked) {
        std::filesystem::copy_file(self, copy);
    }
    {
        std::ofstream(folder / "data" / "config.ini", std::ios::binary) << "x0=1\r\ny0=2\r\n";
    }

    const char* argv[] = {copy.c_str(), "--save-beside-self", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(
        ::posix_spawn(&pid, copy.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream saved(folder / "data" / "config.ini", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(content, "x0=412\r\ny0=2\r\n");
}

TEST(ConfigPath, IsDataConfigIniBesideTheExecutable)
{
    EXPECT_EQ(ConfigFilePath(),
              PathFromQt(QCoreApplication::applicationDirPath() + "/data/config.ini"));
}

} // namespace
} // namespace quenz

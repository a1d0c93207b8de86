// Reading what the configuration file holds now, as the status line and the
// command line's --show present it.
#include "config/SavedValues.h"

#include "Files.h"
#include "platform/NativePath.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quenz {
namespace {

using testing::WriteBytes;

struct ReadCase {
    const char* name;
    QByteArray bytes;
    const char* charset;
    std::optional<const char*> x0, y0, aivalue;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

std::optional<QString> Text(std::optional<const char*> value)
{
    return value ? std::optional(QString::fromUtf8(*value)) : std::nullopt;
}

class SavedValuesRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SavedValuesRead, FindsEachKeyByTheUpdatersRule)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = WriteBytes(dir.filePath(QStringLiteral("config.ini")), c.bytes);

    const SavedValues saved = ReadSavedValues(PathFromQt(path), c.charset);

    EXPECT_EQ(saved.state, ReadState::Read);
    EXPECT_EQ(saved.x0, Text(c.x0));
    EXPECT_EQ(saved.y0, Text(c.y0));
    EXPECT_EQ(saved.aivalue, Text(c.aivalue));
}

QByteArray Utf16LE(const char16_t* text)
{
    QByteArray bytes("\xFF\xFE");
    for (const char16_t* c = text; *c != 0; ++c) {
        bytes.append(char(*c & 0xFF)).append(char(*c >> 8));
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SavedValuesRead,
    ::testing::Values(ReadCase{"crlf", "x0=412\r\ny0=288\r\naivalue=0.90\r\n", "UTF-8", "412",
                               "288", "0.90"},
                      ReadCase{"blanksAroundKeyAndValue", " \tx0 = 412 \t\ny0\t=288\naivalue =0.9",
                               "UTF-8", "412", "288", "0.9"},
                      ReadCase{"keyInsideAnotherNameIsNotTheKey", "maxx0=5\nx0=7\nay0=1\ny0=8\n",
                               "UTF-8", "7", "8", std::nullopt},
                      ReadCase{"firstLineHoldingTheKeyWins", "x0=1\rx0=2\ry0=3\naivalue=0.5\n",
                               "UTF-8", "1", "3", "0.5"},
                      ReadCase{"emptyValue", "x0=\ny0=  \naivalue=0.95", "UTF-8", "", "", "0.95"},
                      ReadCase{"emptyFile", "", "UTF-8", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"utf8Mark", "\xEF\xBB\xBFx0=10\r\ny0=20\r\n", "ISO-8859-1", "10",
                               "20", std::nullopt},
                      ReadCase{"utf16LE", Utf16LE(u"[a]\r\nx0=33\r\ny0=44\r\naivalue=0.12\r\n"),
                               "UTF-8", "33", "44", "0.12"},
                      ReadCase{"utf16BE",
                               QByteArray("\xFE\xFF\0x\0"
                                          "0\0=\0"
                                          "5",
                                          10),
                               "UTF-8", "5", std::nullopt, std::nullopt},
                      ReadCase{"localeCharsetGbk", "note=\xD6\xD0\nx0=\xD6\xD0\n", "GBK", "中",
                               std::nullopt, std::nullopt},
                      ReadCase{"invalidUtf8IsShownReplaced", "x0=4\xFF\n", "UTF-8", "4\xEF\xBF\xBD",
                               std::nullopt, std::nullopt}));

TEST(SavedValuesRead, TellsMissingFromUnreadable)
{
    QTemporaryDir dir;
    EXPECT_EQ(ReadSavedValues(PathFromQt(dir.filePath(QStringLiteral("none.ini")))).state,
              ReadState::Missing);
    EXPECT_EQ(ReadSavedValues(PathFromQt(dir.filePath(QStringLiteral("none/config.ini")))).state,
              ReadState::Missing);

    const SavedValues folder = ReadSavedValues(PathFromQt(dir.path()));
    EXPECT_EQ(folder.state, ReadState::Unreadable);
    EXPECT_FALSE(folder.error.isEmpty());

    // A FIFO where the file should be is refused at once instead of waiting for a writer.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ReadSavedValues(PathFromQt(fifo)).state, ReadState::Unreadable);
}

TEST(SavedValuesRead, LeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QByteArray bytes = "x0=1\r\ny0=2\r\naivalue=0.50\r\n";
    const QString path = WriteBytes(dir.filePath(QStringLiteral("config.ini")), bytes);
    // An access time in the past shows whether the read touched it.
    const QByteArray native = QFile::encodeName(path);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);

    ReadSavedValues(PathFromQt(path));

    struct stat status {};
    ASSERT_EQ(::stat(native.constData(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(testing::ReadBytes(path), bytes);
}

} // namespace
} // namespace quenz

// A save from the command line that would write the bytes the file already
// holds leaves it alone, its times, its inode and its folder included, and
// says "未改变" after the saved message; --json tells a script either way.
#include "CliFixture.h"
#include "CliRows.h"
#include "Files.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;

using testing::ReadBytes;
using testing::WriteConfigFile;

// A time long past, which no write of the file can leave it with.
constexpr timespec kPast = {1000000000, 0};

struct FileState {
    ino_t inode = 0;
    timespec modified = {};
};

FileState StateOf(const QString& path)
{
    struct stat facts = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &facts), 0);
    return {facts.st_ino, facts.st_mtim};
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct UnchangedCase {
    const char* name;
    QByteArray before;
    QStringList args;
    QString err;
    QByteArray out;
    QByteArray after = Unchanged; // the file's bytes when the save changed it
    int status = 0;
};

std::ostream& operator<<(std::ostream& out, const UnchangedCase& c)
{
    return out << c.name;
}

class UnchangedSaveTest : public CommandLineTest,
                          public ::testing::WithParamInterface<UnchangedCase> {};

// Each case on a file of its own and on one with a second link, which a
// change rewrites in place rather than replaces.
TEST_P(UnchangedSaveTest, LeavesTheFileAloneOnlyWhenNoByteChanges)
{
    const UnchangedCase& c = GetParam();
    const QString link = folder_->filePath(QStringLiteral("data/link.ini"));
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one link");
        QFile::remove(link);
        WriteConfigFile(folder_->path(), c.before);
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(ConfigPath()).constData(),
                             QFile::encodeName(link).constData()),
                      0);
        }
        const timespec times[2] = {kPast, kPast};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ConfigPath()).constData(), times, 0), 0);
        const FileState before = StateOf(ConfigPath());

        const Outcome outcome = RunCli(c.args);

        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(QString::fromUtf8(outcome.err).toStdString(), c.err.toStdString());
        EXPECT_EQ(outcome.out.toStdString(), c.out.toStdString());
        const bool changed = c.after != Unchanged;
        EXPECT_EQ(ConfigBytes().toStdString(), (changed ? c.after : c.before).toStdString());
        const FileState after = StateOf(ConfigPath());
        EXPECT_EQ(SameTime(after.modified, kPast), !changed);
        EXPECT_EQ(after.inode == before.inode, !changed || linked);
        // No copy of the old bytes and no temporary file stays behind.
        const QStringList expected =
            linked ? QStringList{"config.ini", "link.ini"} : QStringList{"config.ini"};
        EXPECT_EQ(QDir(folder_->filePath(QStringLiteral("data")))
                      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, UnchangedSaveTest,
    ::testing::Values(
        UnchangedCase{
            "SameCenter", Original, {"--center", "400,300"}, CenterSaved + NothingChanged, ""},
        UnchangedCase{"ThresholdRoundsToTheSame",
                      Original,
                      {"--threshold", "0.949"},
                      ThresholdSaved + NothingChanged,
                      ""},
        UnchangedCase{"SameCenterJson",
                      Original,
                      {"--center", "400,300", "--json"},
                      CenterSaved + NothingChanged,
                      R"({"changed":false,"x0":"400","y0":"300"})"
                      "\n"},
        UnchangedCase{"BothSameJson",
                      Original,
                      {"--threshold", "0.95", "--center", "400,300", "--json"},
                      ThresholdSaved + NothingChanged + CenterSaved + NothingChanged,
                      R"({"aivalue":"0.95","changed":false,"x0":"400","y0":"300"})"
                      "\n"},
        // Each save says its own: the object, whether the file changed at all.
        UnchangedCase{"OneOfTwoChanges",
                      Original,
                      {"--center", "400,300", "--threshold", "0.5", "--json"},
                      CenterSaved + NothingChanged + ThresholdSaved,
                      R"({"aivalue":"0.50","changed":true,"x0":"400","y0":"300"})"
                      "\n",
                      "x0=400\r\ny0=300\r\naivalue=0.50\r\n"},
        UnchangedCase{"UnchangedUtf16File",
                      QByteArray::fromStdString(
                          testing::cli::Utf16LE("x0=400\r\ny0=300\r\naivalue=0.95\r\n")),
                      {"--center", "400,300"},
                      CenterSaved + NothingChanged,
                      ""},
        // The save writes every line end as CR LF and the key lines bare:
        // a file that is not so yet changes, though the values are the same.
        UnchangedCase{"LfLineEnds",
                      "x0=400\ny0=300\naivalue=0.95\n",
                      {"--center", "400,300", "--json"},
                      CenterSaved,
                      R"({"changed":true,"x0":"400","y0":"300"})"
                      "\n",
                      Original},
        UnchangedCase{"LoneLfOnAnotherLine",
                      "; camera\nx0=400\r\ny0=300\r\naivalue=0.95\r\n",
                      {"--center", "400,300"},
                      CenterSaved,
                      "",
                      "; camera\r\n" + Original},
        UnchangedCase{"LastLineOpen",
                      "x0=400\r\ny0=300\r\naivalue=0.95",
                      {"--threshold", "0.95"},
                      ThresholdSaved,
                      "",
                      Original},
        UnchangedCase{"BlanksAroundTheKey",
                      "x0 = 400\r\ny0=300\r\naivalue=0.95\r\n",
                      {"--center", "400,300"},
                      CenterSaved,
                      "",
                      Original},
        // With --show the object holds what the file holds after the save.
        UnchangedCase{"ShowAfterTheSave",
                      Original,
                      {"--center", "400,300", "--show", "--json"},
                      CenterSaved + NothingChanged,
                      R"({"aivalue":"0.95","changed":false,"x0":"400","y0":"300"})"
                      "\n"},
        // A save that fails prints no object: the status says it.
        UnchangedCase{"RefusedPrintsNoObject",
                      Original,
                      {"--center", "800,0", "--json"},
                      QStringLiteral("当前中心点超出图片范围!\n"),
                      "",
                      Unchanged,
                      1},
        UnchangedCase{"PartlyAppliedPrintsNoObject",
                      "x0=400\r\ny0=300\r\n",
                      {"--center", "400,300", "--threshold", "0.5", "--json"},
                      CenterSaved + NothingChanged +
                          QStringLiteral("配置文件config.ini中没有找到aivalue项，未保存!\n") +
                          PartlyApplied("--center was saved, --threshold was not"),
                      "",
                      Unchanged,
                      4}),
    [](const auto& info) { return std::string(info.param.name); });

// What a playbook sees: the first save changes the file, the same save again
// does not, and tells so.
TEST_F(CommandLineTest, RepeatedSaveChangesTheFileOnce)
{
    WriteConfigFile(folder_->path(), Original);
    const Outcome first = RunCli({"--center", "412,288", "--json"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(QString::fromUtf8(first.err), CenterSaved);
    EXPECT_EQ(first.out, R"({"changed":true,"x0":"412","y0":"288"})"
                         "\n");
    const timespec times[2] = {kPast, kPast};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ConfigPath()).constData(), times, 0), 0);
    const FileState saved = StateOf(ConfigPath());

    const Outcome again = RunCli({"--center", "412,288", "--json"});

    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(QString::fromUtf8(again.err), CenterSaved + NothingChanged);
    EXPECT_EQ(again.out, R"({"changed":false,"x0":"412","y0":"288"})"
                         "\n");
    EXPECT_EQ(StateOf(ConfigPath()).inode, saved.inode);
    EXPECT_TRUE(SameTime(StateOf(ConfigPath()).modified, kPast));
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
}

} // namespace
} // namespace quenz

// Which files count as missing or in use, and that nothing is touched then.
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using testing::FolderEntries;
using testing::HoldingChild;
using testing::ReadBytes;
using testing::RecordingSink;
using testing::WriteBytes;

const QByteArray kContent = "x0=400\r\ny0=300\r\n";

// Puts something at <dir>/config.ini (or elsewhere) and returns the path to
// save to; a child it starts stays alive for the test.
using Setup = std::function<QString(const QDir& dir, std::unique_ptr<HoldingChild>& child)>;

struct AvailabilityCase {
    const char* name;
    Setup setup;
    bool unavailable;
};

std::ostream& operator<<(std::ostream& out, const AvailabilityCase& c)
{
    return out << c.name;
}

QString GoodFile(const QDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    WriteBytes(path, kContent);
    return path;
}

// A second process doing something to a good file and keeping at it.
Setup HeldBy(std::function<bool(const QByteArray& path)> action)
{
    return [action](const QDir& dir, std::unique_ptr<HoldingChild>& child) {
        const QString path = GoodFile(dir);
        const QByteArray native = QFile::encodeName(path);
        child = std::make_unique<HoldingChild>([&] { return action(native); });
        return child->ready() ? path : QString();
    };
}

const AvailabilityCase kAvailabilityCases[] = {
    {"GoodFile", [](const QDir& dir, auto&) { return GoodFile(dir); }, false},
    {"Missing", [](const QDir& dir, auto&) { return dir.filePath(QStringLiteral("config.ini")); },
     true},
    {"NoDataFolder",
     [](const QDir& dir, auto&) { return dir.filePath(QStringLiteral("data/config.ini")); }, true},
    {"EmptyPath", [](const QDir&, auto&) { return QString(); }, true},
    {"Folder",
     [](const QDir& dir, auto&) {
         dir.mkdir(QStringLiteral("config.ini"));
         return dir.filePath(QStringLiteral("config.ini"));
     },
     true},
    {"DanglingLink",
     [](const QDir& dir, auto&) {
         const QString path = dir.filePath(QStringLiteral("config.ini"));
         QFile::link(dir.filePath(QStringLiteral("gone.ini")), path);
         return path;
     },
     true},
    {"Fifo",
     [](const QDir& dir, auto&) {
         const QString path = dir.filePath(QStringLiteral("config.ini"));
         ::mkfifo(QFile::encodeName(path).constData(), 0666);
         return path;
     },
     true},
    {"Mode444",
     [](const QDir& dir, auto&) {
         const QString path = GoodFile(dir);
         ::chmod(QFile::encodeName(path).constData(), 0444);
         return path;
     },
     true},
    {"HeldOpenForReading",
     HeldBy([](const QByteArray& path) { return ::open(path.constData(), O_RDONLY) >= 0; }), true},
    {"HeldOpenForWriting",
     HeldBy([](const QByteArray& path) { return ::open(path.constData(), O_WRONLY) >= 0; }), true},
    {"MemoryMappedThenClosed", HeldBy([](const QByteArray& path) {
         const int fd = ::open(path.constData(), O_RDONLY);
         const bool mapped =
             fd >= 0 && ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
         ::close(fd);
         return mapped;
     }),
     true},
    {"LeasedByAnother", HeldBy([](const QByteArray& path) {
         ::signal(SIGIO, SIG_IGN);
         const int fd = ::open(path.constData(), O_RDONLY);
         return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
     }),
     true},
};

class Availability : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(Availability, UnavailableFilesAreReportedAndLeftAlone)
{
    const AvailabilityCase& c = GetParam();
    QTemporaryDir temp;
    const QDir dir(temp.path());
    std::unique_ptr<HoldingChild> child;
    const QString path = c.setup(dir, child);
    ASSERT_TRUE(!child || child->ready()) << "the second process could not set up";
    const QStringList entriesBefore = FolderEntries(dir.path());
    const bool regular = QFileInfo(path).isFile();
    RecordingSink sink;

    EXPECT_EQ(FileMissingOrLocked(PathFromQt(path)), c.unavailable);
    EXPECT_EQ(rwiniFile(PathFromQt(path), QStringLiteral("x0"), QStringLiteral("412"), sink),
              !c.unavailable);

    if (c.unavailable) {
        EXPECT_EQ(sink.messages,
                  QStringList{QStringLiteral("配置文件config.ini不存在或者正在被使用")});
        EXPECT_EQ(FolderEntries(dir.path()), entriesBefore);
        if (regular) {
            EXPECT_EQ(ReadBytes(path), kContent);
        }
    } else {
        EXPECT_EQ(sink.messages, QStringList{});
        EXPECT_EQ(ReadBytes(path), "x0=412\r\ny0=300\r\n");
    }
    // The test itself keeps nothing: a second look gives the same answer.
    EXPECT_EQ(FileMissingOrLocked(PathFromQt(path)), c.unavailable);
}

INSTANTIATE_TEST_SUITE_P(Config, Availability, ::testing::ValuesIn(kAvailabilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigLink, LinkSurvivesAndItsTargetChanges)
{
    QTemporaryDir temp;
    const QDir dir(temp.path());
    dir.mkdir(QStringLiteral("real"));
    const QString target = dir.filePath(QStringLiteral("real/config.ini"));
    WriteBytes(target, kContent);
    const QString link = dir.filePath(QStringLiteral("config.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/config.ini"), link));
    RecordingSink sink;

    ASSERT_TRUE(rwiniFile(PathFromQt(link), QStringLiteral("y0"), QStringLiteral("1"), sink));

    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(ReadBytes(target), "x0=400\r\ny0=1\r\n");
    EXPECT_EQ(FolderEntries(dir.filePath(QStringLiteral("real"))), QStringList{"config.ini"});
}

} // namespace
} // namespace quenz

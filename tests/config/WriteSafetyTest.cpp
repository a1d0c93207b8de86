// A save either replaces the whole file or leaves every old byte in place.
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/FileReservation.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quenz {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::RecordingSink;
using testing::RunInChild;
using testing::WriteBytes;

const QString kUnavailable = QStringLiteral("配置文件config.ini不存在或者正在被使用");

QByteArray LargeConfig()
{
    QByteArray bytes = "x0=400\r\ny0=300\r\n";
    for (int i = 0; bytes.size() < 64 * 1024; ++i) {
        bytes += "key" + QByteArray::number(i) + "=value\r\n";
    }
    return bytes;
}

class WriteSafety : public ::testing::Test {
protected:
    WriteSafety() : path_(dir_.filePath(QStringLiteral("config.ini"))) {}

    QString saveError(const UpdateOptions& options = {})
    {
        const KeyValue pair{QStringLiteral("x0"), QStringLiteral("412")};
        try {
            UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink_, options);
        } catch (const PlatformError& error) {
            return error.text();
        }
        return QStringLiteral("no error");
    }

    QTemporaryDir dir_;
    QString path_;
    RecordingSink sink_;
};

TEST_F(WriteSafety, FileSizeLimitHitWhileWriting)
{
    const QByteArray before = LargeConfig();
    WriteBytes(path_, before);

    const QString error = RunInChild([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return saveError();
    });

    EXPECT_EQ(error, QStringLiteral("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
}

TEST_F(WriteSafety, SyncFails)
{
    const QByteArray before = LargeConfig();
    WriteBytes(path_, before);
    UpdateOptions options;
    options.seams.syncFile = [](int) {
        errno = EIO;
        return -1;
    };

    EXPECT_EQ(saveError(options), QStringLiteral("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
    EXPECT_FALSE(FileMissingOrLocked(PathFromQt(path_)));
}

// Another process acts on the file while we hold it, after our new content is
// ready; what it did must win.
struct InterferenceCase {
    const char* name;
    // Runs inside the save; returns the content the file must end with.
    std::function<QByteArray(const QString& path, const FileReservation& held, pid_t& child)> act;
};

std::ostream& operator<<(std::ostream& out, const InterferenceCase& c)
{
    return out << c.name;
}

bool WaitUntilLeaseBreaks(const FileReservation& held)
{
    const QDeadlineTimer deadline(10000);
    while (held.stillExclusive() && !deadline.hasExpired()) {
        QThread::msleep(2);
    }
    return !held.stillExclusive();
}

// A second program that opens the file (waiting for our lease) through the
// shell. It is exec'd, so it shares none of our descriptors or mappings.
pid_t ShellOnFile(const char* script, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const char* argv[] = {"sh", "-c", script, "sh", native.constData(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    return pid;
}

const QByteArray kBefore = "x0=400\r\ny0=300\r\n";

const InterferenceCase kInterferenceCases[] = {
    {"WriterOpens",
     [](const QString& path, const FileReservation& held, pid_t& child) {
         child = ShellOnFile("printf 'theirs\\r\\n' > \"$1\"", path);
         EXPECT_TRUE(WaitUntilLeaseBreaks(held));
         return QByteArray("theirs\r\n");
     }},
    {"ReaderOpens",
     [](const QString& path, const FileReservation& held, pid_t& child) {
         child = ShellOnFile("exec 3< \"$1\"", path);
         EXPECT_TRUE(WaitUntilLeaseBreaks(held));
         return kBefore;
     }},
    {"OtherFileRenamedOver",
     [](const QString& path, const FileReservation&, pid_t&) {
         const QString other = path + QStringLiteral(".new");
         WriteBytes(other, "other\r\n");
         EXPECT_EQ(
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
             0);
         return QByteArray("other\r\n");
     }},
};

// Without a lease (NFS, SMB, 9p, a file of another user) the file is
// rewritten in place: same inode, links and attributes, nothing left beside.
UpdateOptions NoLease()
{
    UpdateOptions options;
    options.seams.setLease = [](int) {
        errno = EINVAL;
        return -1;
    };
    return options;
}

TEST_F(WriteSafety, NoLeaseFileSystemSavesInPlace)
{
    WriteBytes(path_, kBefore);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &before), 0);

    EXPECT_EQ(saveError(NoLease()), QStringLiteral("no error"));

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(path_), "x0=412\r\ny0=300\r\n");
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
}

TEST_F(WriteSafety, NoLeaseFileSystemSeesAnotherHolderInProc)
{
    WriteBytes(path_, kBefore);
    const pid_t holder = ShellOnFile("exec 3< \"$1\"; sleep 30", path_);
    const QDeadlineTimer deadline(10000);
    bool seen = false;
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &file), 0);
    while (!seen && !deadline.hasExpired()) {
        seen = OtherProcessHolds(file, -1);
        QThread::msleep(5);
    }
    ASSERT_TRUE(seen);
    const KeyValue pair{QStringLiteral("x0"), QStringLiteral("412")};

    EXPECT_FALSE(UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink_, NoLease()));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(sink_.messages, QStringList{kUnavailable});
    EXPECT_EQ(ReadBytes(path_), kBefore);
}

TEST_F(WriteSafety, InPlaceSyncFailurePutsTheOldBytesBack)
{
    const QByteArray before = LargeConfig();
    WriteBytes(path_, before);
    UpdateOptions options = NoLease();
    options.seams.syncFile = [](int) {
        errno = EIO;
        return -1;
    };

    EXPECT_EQ(saveError(options), QStringLiteral("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
}

TEST_F(WriteSafety, HardLinkAndExtendedAttributeSurvive)
{
    WriteBytes(path_, kBefore);
    const QString link = dir_.filePath(QStringLiteral("h2.ini"));
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(), QFile::encodeName(link).constData()), 0);
    const bool attributes =
        ::setxattr(QFile::encodeName(path_).constData(), "user.quenz", "1", 1, 0) == 0;

    EXPECT_EQ(saveError(), QStringLiteral("no error"));

    EXPECT_EQ(ReadBytes(link), "x0=412\r\ny0=300\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_nlink, 2u);
    if (attributes) {
        char value[4] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(path_).constData(), "user.quenz", value, 4), 1);
    }
    EXPECT_EQ(FolderEntries(dir_.path()), (QStringList{"config.ini", "h2.ini"}));
}

TEST_F(WriteSafety, ExtendedAttributeCopiedToTheReplacement)
{
    WriteBytes(path_, kBefore);
    if (::setxattr(QFile::encodeName(path_).constData(), "user.quenz", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    }

    EXPECT_EQ(saveError(), QStringLiteral("no error"));

    char value[8] = {};
    EXPECT_EQ(::getxattr(QFile::encodeName(path_).constData(), "user.quenz", value, 8), 4);
    EXPECT_EQ(QByteArray(value), "kept");
}

TEST_F(WriteSafety, LeftoverTemporaryFileIsRemoved)
{
    WriteBytes(path_, kBefore);
    WriteBytes(dir_.filePath(QStringLiteral(".config.ini.quenz-1x2y3z.tmp")), kBefore);
    WriteBytes(dir_.filePath(QStringLiteral(".config.ini.other.tmp")), kBefore);

    EXPECT_EQ(saveError(), QStringLiteral("no error"));

    EXPECT_EQ(FolderEntries(dir_.path()), (QStringList{".config.ini.other.tmp", "config.ini"}));
}

TEST_F(WriteSafety, LeftoverCopyIsReportedNotOverwritten)
{
    WriteBytes(path_, "x0=half\r\n");
    const QString copy =
        WriteBytes(dir_.filePath(QStringLiteral(".config.ini.quenz-backup")), kBefore);

    EXPECT_EQ(saveError(NoLease()),
              QStringLiteral("Cannot create file \"%1\". File exists").arg(copy));
    EXPECT_EQ(saveError(), QStringLiteral("Cannot create file \"%1\". File exists").arg(copy));

    EXPECT_EQ(ReadBytes(path_), "x0=half\r\n");
    EXPECT_EQ(ReadBytes(copy), kBefore);
}

// A save killed at any moment of an in-place rewrite leaves the old bytes,
// the new bytes, or the old bytes in the copy that the next save names.
TEST_F(WriteSafety, KilledInPlaceSaveLosesNothing)
{
    QByteArray content = "x0=1\r\n";
    while (content.size() < 4 * 1024 * 1024) {
        content += "filler=0123456789abcdef0123456789abcdef\r\n";
    }
    WriteBytes(path_, content);
    const QString copy = dir_.filePath(QStringLiteral(".config.ini.quenz-backup"));
    auto startSave = [this](int value) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            RecordingSink sink;
            const KeyValue pair{QStringLiteral("x0"), QString::number(value)};
            try {
                UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink, NoLease());
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        return pid;
    };
    QElapsedTimer timer;
    timer.start();
    const pid_t whole = startSave(2);
    ASSERT_EQ(::waitpid(whole, nullptr, 0), whole);
    const qint64 saveUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    content.replace("x0=1\r\n", "x0=2\r\n");
    ASSERT_EQ(ReadBytes(path_), content);

    int kills = 0;
    int copiesSeen = 0;
    timer.restart();
    for (int value = 10; timer.elapsed() < 8000 && kills < 60; ++value) {
        const QByteArray before = content;
        QByteArray after = content;
        after.replace(0, after.indexOf("\r\n") + 2, "x0=" + QByteArray::number(value) + "\r\n");
        const pid_t pid = startSave(value);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(saveUs + saveUs / 5)));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        ++kills;
        if (QFile::exists(copy)) {
            ++copiesSeen;
            ASSERT_EQ(ReadBytes(copy), before);
            ASSERT_EQ(saveError(),
                      QStringLiteral("Cannot create file \"%1\". File exists").arg(copy));
            // The user puts the copy back.
            ASSERT_EQ(
                ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path_).constData()),
                0);
        }
        const QByteArray now = ReadBytes(path_);
        ASSERT_TRUE(now == before || now == after) << "kill " << kills;
        content = now;
        ASSERT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
    }
    std::printf("%d kills, %d left the copy\n", kills, copiesSeen);
}

// Another program truncates the file in the middle of a save, once the
// (shortened) lease-break time has run out: the save stops as in use, the
// tool lives (it reads, it does not map), and their truncation stands.
class Truncation : public WriteSafety {
protected:
    void SetUp() override
    {
        QFile current(QStringLiteral("/proc/sys/fs/lease-break-time"));
        QFile setting(current.fileName());
        if (!current.open(QIODevice::ReadOnly) || !setting.open(QIODevice::WriteOnly)) {
            GTEST_SKIP() << "cannot shorten /proc/sys/fs/lease-break-time (needs root)";
        }
        saved_ = current.readAll();
        if (setting.write("1\n") != 2) {
            saved_.clear();
            GTEST_SKIP() << "cannot shorten /proc/sys/fs/lease-break-time";
        }
    }
    void TearDown() override
    {
        if (!saved_.isEmpty()) {
            QFile setting(QStringLiteral("/proc/sys/fs/lease-break-time"));
            if (setting.open(QIODevice::WriteOnly)) {
                setting.write(saved_);
            }
        }
    }
    QByteArray saved_;
};

// One test for both ways of saving: the setting is the whole system's, so
// no two test processes may change and restore it at once.
TEST_F(Truncation, DuringTheSaveIsInUse)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replacement");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        WriteBytes(path, LargeConfig() + LargeConfig());
        if (inPlace) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                             QFile::encodeName(dir.filePath(QStringLiteral("h2.ini"))).constData()),
                      0);
        }
        UpdateOptions options;
        options.seams.afterFirstWrite = [&path](const FileReservation&) {
            const pid_t child = ShellOnFile(": > \"$1\"", path);
            ::waitpid(child, nullptr, 0); // until the lease-break time ran out
        };
        const KeyValue pair{QStringLiteral("x0"), QStringLiteral("412")};
        RecordingSink sink;

        EXPECT_FALSE(UpdateKeys(PathFromQt(path), std::span(&pair, 1), sink, options));

        EXPECT_EQ(sink.messages, QStringList{kUnavailable});
        EXPECT_EQ(ReadBytes(path), QByteArray());
    }
}

// A small tmpfs filled to the brim during an in-place save: the old bytes
// stay, whether the copy or the longer new content is what does not fit.
class FullFileSystem : public WriteSafety, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        mount_ = QFile::encodeName(dir_.filePath(QStringLiteral("mnt")));
        ::mkdir(mount_.constData(), 0700);
        if (::mount("tmpfs", mount_.constData(), "tmpfs", 0, "size=1m") != 0) {
            mount_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a restricted container)";
        }
        path_ = QFile::decodeName(mount_) + QStringLiteral("/config.ini");
    }
    void TearDown() override
    {
        if (!mount_.isEmpty()) {
            ::umount2(mount_.constData(), MNT_DETACH);
        }
    }
    QByteArray mount_;
};

TEST_P(FullFileSystem, LeavesTheOldBytes)
{
    const bool copyFits = GetParam();
    QByteArray before = "x0=1\r\n";
    while (before.size() < 256 * 1024 - 64) {
        before += "filler=0123456789abcdef0123456789abcdef\r\n";
    }
    before += QByteArray(256 * 1024 - before.size() - 2, 'z') + "\r\n"; // 64 whole pages
    WriteBytes(path_, before);
    const QByteArray link = mount_ + "/h2.ini";
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(), link.constData()), 0);
    const QByteArray filler = mount_ + "/filler";
    const int fd = ::open(filler.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray page(4096, 'f');
    off_t filled = 0;
    while (::write(fd, page.constData(), size_t(page.size())) == page.size()) {
        filled += page.size();
    }
    // Room for exactly the copy, or for half of it.
    const off_t freed = copyFits ? off_t(before.size()) : off_t(before.size() / 2);
    ASSERT_EQ(::ftruncate(fd, filled - freed), 0);
    ::close(fd);

    const QString copy = QFile::decodeName(mount_) + QStringLiteral("/.config.ini.quenz-backup");
    EXPECT_EQ(saveError(), copyFits ? QStringLiteral("Stream write error")
                                    : QStringLiteral("Cannot create file \"%1\". No space left on "
                                                     "device")
                                          .arg(copy));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_FALSE(QFile::exists(copy));
}

INSTANTIATE_TEST_SUITE_P(Config, FullFileSystem, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NewContent" : "Copy"; });

class Interference : public WriteSafety, public ::testing::WithParamInterface<InterferenceCase> {};

TEST_P(Interference, TheirChangeIsKept)
{
    WriteBytes(path_, kBefore);
    pid_t child = -1;
    QByteArray expected;
    UpdateOptions options;
    options.seams.beforeCommit = [&](const FileReservation& held) {
        expected = GetParam().act(path_, held, child);
    };
    const KeyValue pair{QStringLiteral("x0"), QStringLiteral("412")};

    EXPECT_FALSE(UpdateKeys(PathFromQt(path_), std::span(&pair, 1), sink_, options));

    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(sink_.messages, QStringList{kUnavailable});
    EXPECT_EQ(ReadBytes(path_), expected);
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
}

INSTANTIATE_TEST_SUITE_P(Config, Interference, ::testing::ValuesIn(kInterferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ModeBits : public WriteSafety, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ModeBits, AreKept)
{
    WriteBytes(path_, kBefore);
    ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), GetParam()), 0);

    ASSERT_TRUE(rwiniFile(PathFromQt(path_), QStringLiteral("y0"), QStringLiteral("1"), sink_));

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, GetParam());
    EXPECT_EQ(ReadBytes(path_), "x0=400\r\ny0=1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Config, ModeBits,
                         ::testing::Values(0600, 0200, 0640, 0604, 0666, 0755, 02775));

// The rest need a second user; the suite runs as root in CI.
class OtherUser : public WriteSafety {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to act as another user";
        }
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    }

    // Runs body as nobody in a child process.
    static QString AsNobody(const std::function<QString()>& body)
    {
        return RunInChild([&] {
            if (::setgid(testing::NobodyGid()) != 0 || ::setuid(testing::NobodyUid()) != 0) {
                return QStringLiteral("cannot become nobody");
            }
            return body();
        });
    }

    void chown(uid_t uid, gid_t gid)
    {
        ASSERT_EQ(::chown(QFile::encodeName(path_).constData(), uid, gid), 0);
    }
};

TEST_F(OtherUser, OwnerIsKept)
{
    WriteBytes(path_, kBefore);
    chown(testing::NobodyUid(), testing::NobodyGid());

    ASSERT_TRUE(rwiniFile(PathFromQt(path_), QStringLiteral("x0"), QStringLiteral("1"), sink_));

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, testing::NobodyUid());
    EXPECT_EQ(after.st_gid, testing::NobodyGid());
}

// Without a lease the file could only be rewritten in place, which needs a
// copy beside it: another user's file in a folder we cannot write is
// unavailable.
TEST_F(OtherUser, WritableFileOfAnotherUserIsUnavailable)
{
    WriteBytes(path_, kBefore);
    ::chmod(QFile::encodeName(path_).constData(), 0666);

    const QString outcome = AsNobody([this] {
        RecordingSink sink;
        const bool locked = FileMissingOrLocked(PathFromQt(path_));
        const bool saved =
            rwiniFile(PathFromQt(path_), QStringLiteral("x0"), QStringLiteral("1"), sink);
        return QStringLiteral("%1 %2 %3").arg(locked).arg(saved).arg(sink.messages.join(u'|'));
    });

    EXPECT_EQ(outcome, QStringLiteral("1 0 ") + kUnavailable);
    EXPECT_EQ(ReadBytes(path_), kBefore);
}

// The consuming program's account owns the file; the user is in its group.
TEST_F(OtherUser, GroupFileIsSavedInPlaceAndStaysTheOwners)
{
    WriteBytes(path_, kBefore);
    const QString link = dir_.filePath(QStringLiteral("h2.ini"));
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(), QFile::encodeName(link).constData()), 0);
    chown(0, testing::NobodyGid());
    ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), 0664), 0);
    ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), 0, testing::NobodyGid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0775), 0);
    const bool attributes =
        ::setxattr(QFile::encodeName(path_).constData(), "user.quenz", "1", 1, 0) == 0;

    const QString error = AsNobody([this] { return saveError(); });

    EXPECT_EQ(error, QStringLiteral("no error"));
    EXPECT_EQ(ReadBytes(link), "x0=412\r\ny0=300\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, testing::NobodyGid());
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_nlink, 2u);
    if (attributes) {
        EXPECT_EQ(::getxattr(QFile::encodeName(path_).constData(), "user.quenz", nullptr, 0), 1);
    }
    EXPECT_EQ(FolderEntries(dir_.path()), (QStringList{"config.ini", "h2.ini"}));
}

TEST_F(OtherUser, FolderWithoutWriteAccessCannotTakeTheNewFile)
{
    WriteBytes(path_, kBefore);
    chown(testing::NobodyUid(), testing::NobodyGid());

    const QString error = AsNobody([this] { return saveError(); });

    EXPECT_EQ(error, QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path_));
    EXPECT_EQ(ReadBytes(path_), kBefore);
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{"config.ini"});
}

} // namespace
} // namespace quenz

// A save either replaces the whole file or leaves every old byte in place.
#include "CoreFiles.h"
#include "Patience.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/FileSave.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/FileHolders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace quenz {
namespace {

using testing::RecordingSink;
using testing::RunInChild;
using testing::TemporaryFolder;

using Names = std::vector<std::string>;
using Path = std::filesystem::path;

const std::string kUnavailable = "配置文件config.ini不存在或者正在被使用";

std::string LargeConfig()
{
    std::string bytes = "x0=400\r\ny0=300\r\n";
    for (int i = 0; bytes.size() < 64 * 1024; ++i) {
        bytes += "key" + std::to_string(i) + "=value\r\n";
    }
    return bytes;
}

std::string ReadBytes(const Path& path)
{
    return testing::ReadFileBytes(path);
}

Path WriteBytes(const Path& path, const std::string& bytes)
{
    return testing::WriteFileBytes(path, bytes);
}

Names FolderEntries(const Path& folder)
{
    return testing::FolderNames(folder);
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A deadline some milliseconds ahead.
class Deadline {
public:
    explicit Deadline(int ms)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
    {
    }
    bool hasExpired() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

class WriteSafety : public ::testing::Test {
protected:
    WriteSafety() : path_(dir_.path() / "config.ini") {}

    std::string saveError(const UpdateOptions& options = {})
    {
        const KeyValue pair{"x0", "412"};
        try {
            UpdateKeys(path_, std::span(&pair, 1), sink_, options);
        } catch (const PlatformError& error) {
            return error.text();
        }
        return "no error";
    }

    TemporaryFolder dir_;
    Path path_;
    RecordingSink sink_;
};

TEST_F(WriteSafety, FileSizeLimitHitWhileWriting)
{
    const std::string before = LargeConfig();
    WriteBytes(path_, before);

    const std::string error = RunInChild([this] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return saveError();
    });

    EXPECT_EQ(error, std::string("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

TEST_F(WriteSafety, SyncFails)
{
    const std::string before = LargeConfig();
    WriteBytes(path_, before);
    UpdateOptions options;
    options.seams.syncFile = [](int) {
        errno = EIO;
        return -1;
    };

    EXPECT_EQ(saveError(options), std::string("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
    EXPECT_FALSE(FileMissingOrLocked(path_));
}

// Another process acts on the file while we hold it, after our new content is
// ready; what it did must win.
struct InterferenceCase {
    const char* name;
    // Runs inside the save; returns the content the file must end with.
    std::function<std::string(const Path& path, const FileReservation& held, pid_t& child)> act;
};

std::ostream& operator<<(std::ostream& out, const InterferenceCase& c)
{
    return out << c.name;
}

bool WaitUntilLeaseBreaks(const FileReservation& held)
{
    const Deadline deadline(testing::kPatienceMs);
    while (held.stillExclusive() && !deadline.hasExpired()) {
        SleepMs(2);
    }
    return !held.stillExclusive();
}

// A second program that opens the file (waiting for our lease) through the
// shell. It is exec'd, so it shares none of our descriptors or mappings.
pid_t ShellOnFile(const char* script, const Path& path)
{
    const char* argv[] = {"sh", "-c", script, "sh", path.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    return pid;
}

const std::string kBefore = "x0=400\r\ny0=300\r\n";

const InterferenceCase kInterferenceCases[] = {
    {"WriterOpens",
     [](const Path& path, const FileReservation& held, pid_t& child) {
         child = ShellOnFile("printf 'theirs\\r\\n' > \"$1\"", path);
         EXPECT_TRUE(WaitUntilLeaseBreaks(held));
         return std::string("theirs\r\n");
     }},
    {"ReaderOpens",
     [](const Path& path, const FileReservation& held, pid_t& child) {
         child = ShellOnFile("exec 3< \"$1\"", path);
         EXPECT_TRUE(WaitUntilLeaseBreaks(held));
         return kBefore;
     }},
    {"OtherFileRenamedOver",
     [](const Path& path, const FileReservation&, pid_t&) {
         const Path other = path.string() + ".new";
         WriteBytes(other, "other\r\n");
         EXPECT_EQ(::rename(other.c_str(), path.c_str()), 0);
         return std::string("other\r\n");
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
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);

    EXPECT_EQ(saveError(NoLease()), std::string("no error"));

    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(path_), "x0=412\r\ny0=300\r\n");
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

TEST_F(WriteSafety, NoLeaseFileSystemSeesAnotherHolderInProc)
{
    WriteBytes(path_, kBefore);
    const pid_t holder = ShellOnFile("exec 3< \"$1\"; exec sleep 30", path_);
    const Deadline deadline(testing::kPatienceMs);
    bool seen = false;
    struct stat file {};
    ASSERT_EQ(::stat(path_.c_str(), &file), 0);
    while (!seen && !deadline.hasExpired()) {
        seen = OtherProcessHolds(file, -1);
        SleepMs(5);
    }
    ASSERT_TRUE(seen);
    const KeyValue pair{"x0", "412"};

    EXPECT_FALSE(UpdateKeys(path_, std::span(&pair, 1), sink_, NoLease()));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(sink_.messages, Names{kUnavailable});
    EXPECT_EQ(ReadBytes(path_), kBefore);
}

TEST_F(WriteSafety, InPlaceSyncFailurePutsTheOldBytesBack)
{
    const std::string before = LargeConfig();
    WriteBytes(path_, before);
    UpdateOptions options = NoLease();
    // The commit's sync fails; the one that makes the old bytes durable again does not.
    bool failed = false;
    options.seams.syncFile = [&failed](int fd) {
        if (failed)
            return ::fsync(fd);
        failed = true;
        errno = EIO;
        return -1;
    };

    EXPECT_EQ(saveError(options), std::string("Stream write error"));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

TEST_F(WriteSafety, HardLinkAndExtendedAttributeSurvive)
{
    WriteBytes(path_, kBefore);
    const Path link = dir_.path() / "h2.ini";
    ASSERT_EQ(::link(path_.c_str(), link.c_str()), 0);
    const bool attributes = ::setxattr(path_.c_str(), "user.quenz", "1", 1, 0) == 0;

    EXPECT_EQ(saveError(), std::string("no error"));

    EXPECT_EQ(ReadBytes(link), "x0=412\r\ny0=300\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_nlink, 2u);
    if (attributes) {
        char value[4] = {};
        EXPECT_EQ(::getxattr(path_.c_str(), "user.quenz", value, 4), 1);
    }
    EXPECT_EQ(FolderEntries(dir_.path()), (Names{"config.ini", "h2.ini"}));
}

TEST_F(WriteSafety, ExtendedAttributeCopiedToTheReplacement)
{
    WriteBytes(path_, kBefore);
    if (::setxattr(path_.c_str(), "user.quenz", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    }

    EXPECT_EQ(saveError(), std::string("no error"));

    char value[8] = {};
    EXPECT_EQ(::getxattr(path_.c_str(), "user.quenz", value, 8), 4);
    EXPECT_EQ(std::string(value), "kept");
}

TEST_F(WriteSafety, LeftoverTemporaryFileIsRemoved)
{
    WriteBytes(path_, kBefore);
    WriteBytes(dir_.path() / ".config.ini.quenz-1x2y3z.tmp", kBefore);
    WriteBytes(dir_.path() / ".config.ini.other.tmp", kBefore);

    EXPECT_EQ(saveError(), std::string("no error"));

    EXPECT_EQ(FolderEntries(dir_.path()), (Names{".config.ini.other.tmp", "config.ini"}));
}

// A copy without a journal (kept for the user, or left by an older version)
// cannot tell whether the file changed since: it is never put back or
// overwritten. A save in place, which needs its name, is refused with the
// reason; one by rename goes on. Both say where it is.
TEST_F(WriteSafety, LeftoverCopyIsReportedNotOverwritten)
{
    WriteBytes(path_, "x0=half\r\n");
    const Path copy = WriteBytes(dir_.path() / ".config.ini.quenz-backup", kBefore);
    const std::string told = "%1 里是一次中断的保存之前的内容，未动它；不再需要时请删除";
    const KeyValue pair{"x0", "412"};
    UpdateReport report;

    EXPECT_FALSE(UpdateKeys(path_, std::span(&pair, 1), sink_, NoLease(), report));
    EXPECT_EQ(report.reason,
              "上次中断的保存留下的副本还在：" + copy.string() + "，处理它之后才能保存");
    EXPECT_EQ(ReadBytes(path_), "x0=half\r\n");
    EXPECT_TRUE(UpdateKeys(path_, std::span(&pair, 1), sink_, report));
    EXPECT_EQ(report.notices, Names{Format(told, {copy.string()})});

    EXPECT_EQ(sink_.messages,
              (Names{Format(told, {copy.string()}), kUnavailable, Format(told, {copy.string()})}));
    EXPECT_EQ(ReadBytes(path_), "x0=412\r\n");
    EXPECT_EQ(ReadBytes(copy), kBefore);
}

// A save killed at any moment of an in-place rewrite leaves the old bytes,
// the new bytes, or the old bytes in the copy that the next save puts back.
TEST_F(WriteSafety, KilledInPlaceSaveLosesNothing)
{
    std::string content = "x0=1\r\n";
    while (content.size() < 4 * 1024 * 1024) {
        content += "filler=0123456789abcdef0123456789abcdef\r\n";
    }
    WriteBytes(path_, content);
    const Path copy = dir_.path() / ".config.ini.quenz-backup";
    auto startSave = [this](int value) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            RecordingSink sink;
            const KeyValue pair{"x0", std::to_string(value)};
            try {
                UpdateKeys(path_, std::span(&pair, 1), sink, NoLease());
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        return pid;
    };
    auto start = std::chrono::steady_clock::now();
    auto elapsedUs = [&start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    const pid_t whole = startSave(2);
    ASSERT_EQ(::waitpid(whole, nullptr, 0), whole);
    const std::int64_t saveUs = std::max<std::int64_t>(elapsedUs(), 1000);
    content.replace(0, 6, "x0=2\r\n");
    ASSERT_EQ(ReadBytes(path_), content);

    int kills = 0;
    int copiesSeen = 0;
    std::mt19937_64 random{std::random_device{}()};
    start = std::chrono::steady_clock::now();
    for (int value = 10; elapsedUs() < 8000 * 1000 && kills < 60; ++value) {
        const std::string before = content;
        std::string after = content;
        after.replace(0, after.find("\r\n") + 2, "x0=" + std::to_string(value) + "\r\n");
        const pid_t pid = startSave(value);
        ::usleep(useconds_t(
            std::uniform_int_distribution<std::int64_t>(0, saveUs + saveUs / 5 - 1)(random)));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        ++kills;
        if (std::filesystem::exists(copy)) {
            ++copiesSeen;
            ASSERT_EQ(ReadBytes(copy).substr(0, before.size()), before);
            ASSERT_EQ(RecoverInterruptedSave(path_), Names{"上次保存被中断，已恢复保存前的内容"});
            ASSERT_EQ(ReadBytes(path_), before);
        }
        const std::string now = ReadBytes(path_);
        ASSERT_TRUE(now == before || now == after) << "kill " << kills;
        content = now;
        ASSERT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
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
        const int current = ::open(kLeaseBreakTime, O_RDONLY | O_CLOEXEC);
        const int setting = ::open(kLeaseBreakTime, O_WRONLY | O_CLOEXEC);
        if (current < 0 || setting < 0) {
            closeBoth(current, setting);
            GTEST_SKIP() << "cannot shorten /proc/sys/fs/lease-break-time (needs root)";
        }
        char text[32];
        const ssize_t got = ::read(current, text, sizeof text);
        saved_.assign(text, std::size_t(std::max<ssize_t>(got, 0)));
        const bool shortened = ::write(setting, "1\n", 2) == 2;
        closeBoth(current, setting);
        if (!shortened) {
            saved_.clear();
            GTEST_SKIP() << "cannot shorten /proc/sys/fs/lease-break-time";
        }
    }
    void TearDown() override
    {
        if (!saved_.empty()) {
            const int setting = ::open(kLeaseBreakTime, O_WRONLY | O_CLOEXEC);
            if (setting >= 0) {
                [[maybe_unused]] const ssize_t written =
                    ::write(setting, saved_.data(), saved_.size());
                ::close(setting);
            }
        }
    }
    static void closeBoth(int first, int second)
    {
        for (const int fd : {first, second}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    static constexpr const char* kLeaseBreakTime = "/proc/sys/fs/lease-break-time";
    std::string saved_;
};

// One test for both ways of saving: the setting is the whole system's, so
// no two test processes may change and restore it at once.
TEST_F(Truncation, DuringTheSaveIsInUse)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replacement");
        TemporaryFolder dir;
        const Path path = dir.path() / "config.ini";
        WriteBytes(path, LargeConfig() + LargeConfig());
        if (inPlace) {
            ASSERT_EQ(::link(path.c_str(), (dir.path() / "h2.ini").c_str()), 0);
        }
        UpdateOptions options;
        options.seams.afterFirstWrite = [&path](const FileReservation&) {
            const pid_t child = ShellOnFile(": > \"$1\"", path);
            ::waitpid(child, nullptr, 0); // until the lease-break time ran out
        };
        const KeyValue pair{"x0", "412"};
        RecordingSink sink;

        EXPECT_FALSE(UpdateKeys(path, std::span(&pair, 1), sink, options));

        EXPECT_EQ(sink.messages, Names{kUnavailable});
        EXPECT_EQ(ReadBytes(path), std::string());
    }
}

// Where the room ran out; the save's error and the line under it.
struct FullCase {
    const char* name;
    bool inPlace; // a second link keeps the save in place
    // How much room is left, from the old content's size.
    off_t (*room)(off_t contentSize, off_t pageSize);
    // The error's text, from the copy's path.
    std::string (*text)(const std::string& copy);
    std::string reason;
};

const FullCase kFullCases[] = {
    // Room for exactly the copy and its journal (a page for its start and
    // one for the records of the 64 pages written), not for the longer new
    // content.
    {"NewContentInPlace", true, [](off_t size, off_t page) { return size + 2 * page; },
     [](const std::string&) { return std::string("Stream write error"); },
     std::string(kDiskFullReason)},
    {"CopyInPlace", true, [](off_t size, off_t) { return size / 2; },
     [](const std::string& copy) {
         return "Cannot create file \"" + copy + "\". No space left on device";
     },
     ""},
    {"NewContentByRename", false, [](off_t, off_t) { return off_t(0); },
     [](const std::string&) { return std::string("Stream write error"); },
     std::string(kDiskFullReason)},
};

// A small tmpfs filled to the brim during a save: the old bytes stay,
// whether the copy or the longer new content is what does not fit, and a
// full disk is named as such.
class FullFileSystem : public WriteSafety, public ::testing::WithParamInterface<FullCase> {
protected:
    void SetUp() override
    {
        mount_ = dir_.path() / "mnt";
        ::mkdir(mount_.c_str(), 0700);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            mount_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a restricted container)";
        }
        path_ = mount_ / "config.ini";
    }
    void TearDown() override
    {
        if (!mount_.empty()) {
            ::umount2(mount_.c_str(), MNT_DETACH);
        }
    }
    Path mount_;
};

TEST_P(FullFileSystem, LeavesTheOldBytes)
{
    const FullCase& c = GetParam();
    std::string before = "x0=1\r\n";
    while (before.size() < 256 * 1024 - 64) {
        before += "filler=0123456789abcdef0123456789abcdef\r\n";
    }
    before += std::string(256 * 1024 - before.size() - 2, 'z') + "\r\n"; // 64 whole pages
    WriteBytes(path_, before);
    const Path link = mount_ / "h2.ini";
    if (c.inPlace) {
        ASSERT_EQ(::link(path_.c_str(), link.c_str()), 0);
    }
    const Path filler = mount_ / "filler";
    const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    off_t filled = 0;
    while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) {
        filled += off_t(page.size());
    }
    ASSERT_EQ(::ftruncate(fd, filled - c.room(off_t(before.size()), off_t(page.size()))), 0);
    ::close(fd);

    const Path copy = mount_ / ".config.ini.quenz-backup";
    const KeyValue pair{"x0", "412"};
    try {
        UpdateKeys(path_, std::span(&pair, 1), sink_);
        ADD_FAILURE() << "saved on a full disk";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), c.text(copy.string()));
        EXPECT_EQ(error.reason(), c.reason);
    }
    EXPECT_EQ(ReadBytes(path_), before);
    const Names left =
        c.inPlace ? Names{"config.ini", "filler", "h2.ini"} : Names{"config.ini", "filler"};
    EXPECT_EQ(FolderEntries(mount_), left);
}

INSTANTIATE_TEST_SUITE_P(Config, FullFileSystem, ::testing::ValuesIn(kFullCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Interference : public WriteSafety, public ::testing::WithParamInterface<InterferenceCase> {};

TEST_P(Interference, TheirChangeIsKept)
{
    WriteBytes(path_, kBefore);
    pid_t child = -1;
    std::string expected;
    UpdateOptions options;
    // One try: given way to, and not tried again on their content.
    options.wait = std::chrono::milliseconds(0);
    options.seams.beforeCommit = [&](const FileReservation& held) {
        expected = GetParam().act(path_, held, child);
    };
    const KeyValue pair{"x0", "412"};

    EXPECT_FALSE(UpdateKeys(path_, std::span(&pair, 1), sink_, options));

    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(sink_.messages, Names{kUnavailable});
    EXPECT_EQ(ReadBytes(path_), expected);
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

// A program that opens the file during the save is given way to; the save
// then tries again on what the file holds once it is done, so both changes
// stand.
TEST_F(WriteSafety, SaveGivenWayIsTriedAgainOnTheirContent)
{
    WriteBytes(path_, kBefore);
    pid_t child = -1;
    UpdateOptions options;
    options.wait = std::chrono::milliseconds(testing::kPatienceMs);
    options.seams.beforeCommit = [&](const FileReservation& held) {
        if (child > 0)
            return; // the second try
        child = ShellOnFile("printf 'theirs=1\\r\\n' >> \"$1\"", path_);
        EXPECT_TRUE(WaitUntilLeaseBreaks(held));
    };
    const KeyValue pair{"x0", "412"};

    EXPECT_TRUE(UpdateKeys(path_, std::span(&pair, 1), sink_, options));

    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(path_), "x0=412\r\ny0=300\r\ntheirs=1\r\n");
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

INSTANTIATE_TEST_SUITE_P(Config, Interference, ::testing::ValuesIn(kInterferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ModeBits : public WriteSafety, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ModeBits, AreKept)
{
    WriteBytes(path_, kBefore);
    ASSERT_EQ(::chmod(path_.c_str(), GetParam()), 0);

    ASSERT_TRUE(UpdateKey(path_, "y0", "1", sink_));

    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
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
        ::chmod(dir_.path().c_str(), 0755);
    }

    // Runs body as nobody in a child process.
    static std::string AsNobody(const std::function<std::string()>& body)
    {
        return RunInChild([&] {
            if (::setgid(testing::NobodyGid()) != 0 || ::setuid(testing::NobodyUid()) != 0) {
                return std::string("cannot become nobody");
            }
            return body();
        });
    }

    void chown(uid_t uid, gid_t gid) { ASSERT_EQ(::chown(path_.c_str(), uid, gid), 0); }
};

TEST_F(OtherUser, OwnerIsKept)
{
    WriteBytes(path_, kBefore);
    chown(testing::NobodyUid(), testing::NobodyGid());

    ASSERT_TRUE(UpdateKey(path_, "x0", "1", sink_));

    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, testing::NobodyUid());
    EXPECT_EQ(after.st_gid, testing::NobodyGid());
}

// Without a lease the file could only be rewritten in place, which needs a
// copy beside it or in a state folder of our own: another user's file in a
// folder we cannot write, for an account without a home, is unavailable.
TEST_F(OtherUser, WritableFileOfAnotherUserIsUnavailable)
{
    WriteBytes(path_, kBefore);
    ::chmod(path_.c_str(), 0666);

    const std::string outcome = AsNobody([this] {
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", "/nonexistent", 1);
        RecordingSink sink;
        const bool locked = FileMissingOrLocked(path_);
        const bool saved = UpdateKey(path_, "x0", "1", sink);
        return std::to_string(int(locked)) + " " + std::to_string(int(saved)) + " " + sink.joined();
    });

    EXPECT_EQ(outcome, std::string("1 0 ") + kUnavailable);
    EXPECT_EQ(ReadBytes(path_), kBefore);
}

// The consuming program's account owns the file; the user is in its group.
TEST_F(OtherUser, GroupFileIsSavedInPlaceAndStaysTheOwners)
{
    WriteBytes(path_, kBefore);
    const Path link = dir_.path() / "h2.ini";
    ASSERT_EQ(::link(path_.c_str(), link.c_str()), 0);
    chown(0, testing::NobodyGid());
    ASSERT_EQ(::chmod(path_.c_str(), 0664), 0);
    ASSERT_EQ(::chown(dir_.path().c_str(), 0, testing::NobodyGid()), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0775), 0);
    const bool attributes = ::setxattr(path_.c_str(), "user.quenz", "1", 1, 0) == 0;

    const std::string error = AsNobody([this] { return saveError(); });

    EXPECT_EQ(error, std::string("no error"));
    EXPECT_EQ(ReadBytes(link), "x0=412\r\ny0=300\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, testing::NobodyGid());
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_nlink, 2u);
    if (attributes) {
        EXPECT_EQ(::getxattr(path_.c_str(), "user.quenz", nullptr, 0), 1);
    }
    EXPECT_EQ(FolderEntries(dir_.path()), (Names{"config.ini", "h2.ini"}));
}

// Neither a new file nor the copy of an in-place save can go beside the
// file, and there is no state folder of our own: refused, nothing written.
TEST_F(OtherUser, FolderWithoutWriteAccessAndNoStateFolderIsUnavailable)
{
    WriteBytes(path_, kBefore);
    chown(testing::NobodyUid(), testing::NobodyGid());

    const std::string outcome = AsNobody([this] {
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", "/nonexistent", 1);
        const std::string error = saveError();
        return error + " " + sink_.joined();
    });

    EXPECT_EQ(outcome, "no error " + std::string(kConfigUnavailableMessage));
    EXPECT_EQ(ReadBytes(path_), kBefore);
    EXPECT_EQ(FolderEntries(dir_.path()), Names{"config.ini"});
}

} // namespace
} // namespace quenz

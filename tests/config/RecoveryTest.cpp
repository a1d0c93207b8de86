// A save killed in the middle of rewriting the file in place is undone by
// the next start or save, as the copy's journal shows it; a file changed
// since keeps both; a live save is never undone.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenz {
namespace {

using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;
using Path = std::filesystem::path;

const std::string kUnavailable = "配置文件config.ini不存在或者正在被使用";

// Lines enough for many pieces and pages of a save.
std::string Content(std::size_t size, int x0)
{
    std::string bytes = "x0=" + std::to_string(x0) + "\r\ny0=300\r\n";
    while (bytes.size() < size)
        bytes += "filler=0123456789abcdef0123456789abcdef\r\n";
    return bytes;
}

// Without a lease, as for a file shared through its group: in place.
UpdateOptions InPlace()
{
    UpdateOptions options;
    options.seams.setLease = [](int) {
        errno = EINVAL;
        return -1;
    };
    return options;
}

enum class Moment { AfterFirstWrite, BeforeCommit, Never };

// Saves x0 in place in a child that kills itself at the moment; returns its pid.
pid_t StartSave(const Path& path, int x0, Moment moment)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        UpdateOptions options = InPlace();
        auto die = [](const FileReservation&) { ::raise(SIGKILL); };
        if (moment == Moment::AfterFirstWrite)
            options.seams.afterFirstWrite = die;
        if (moment == Moment::BeforeCommit)
            options.seams.beforeCommit = die;
        RecordingSink sink;
        const KeyValue pair{"x0", std::to_string(x0)};
        try {
            ::_exit(UpdateKeys(path, std::span(&pair, 1), sink, options) ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    return pid;
}

void Reap(pid_t pid)
{
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
}

class Recovery : public ::testing::Test {
protected:
    Recovery() : path_(dir_.path() / "config.ini"), copy_(dir_.path() / ".config.ini.quenz-backup")
    {
    }

    TemporaryFolder dir_;
    Path path_;
    Path copy_;
};

struct KillCase {
    const char* name;
    Moment moment;
    bool byUpdate; // else by the start-up's RecoverInterruptedSave
};

class KilledAt : public Recovery, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledAt, IsRolledBackAndTold)
{
    const std::string before = Content(300 * 1024, 1);
    WriteFileBytes(path_, before);
    Reap(StartSave(path_, 2, GetParam().moment));
    ASSERT_TRUE(std::filesystem::exists(copy_));
    ASSERT_NE(ReadFileBytes(path_), before);

    if (GetParam().byUpdate) {
        RecordingSink sink;
        UpdateReport report;
        const KeyValue pair{"y0", "7"};
        EXPECT_TRUE(UpdateKeys(path_, std::span(&pair, 1), sink, InPlace(), report));
        EXPECT_EQ(report.notices, Names{std::string(kRolledBackNotice)});
        EXPECT_EQ(sink.messages, Names{std::string(kRolledBackNotice)});
        std::string expected = before;
        expected.replace(expected.find("y0=300"), 6, "y0=7");
        EXPECT_EQ(ReadFileBytes(path_), expected);
    } else {
        EXPECT_EQ(RecoverInterruptedSave(path_), Names{std::string(kRolledBackNotice)});
        EXPECT_EQ(ReadFileBytes(path_), before);
        EXPECT_EQ(RecoverInterruptedSave(path_), Names{});
    }
    EXPECT_EQ(testing::FolderNames(dir_.path()), Names{"config.ini"});
}

const KillCase kKillCases[] = {
    {"AfterFirstPieceAtStartUp", Moment::AfterFirstWrite, false},
    {"BeforeCommitAtStartUp", Moment::BeforeCommit, false},
    {"AfterFirstPieceBySave", Moment::AfterFirstWrite, true},
    {"BeforeCommitBySave", Moment::BeforeCommit, true},
};

INSTANTIATE_TEST_SUITE_P(Config, KilledAt, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed at random moments, with new content shorter and longer than the
// old: the file ends as the old bytes or, when the save had finished (its
// copy gone), the new ones; the copy never stays and the user is told.
TEST_F(Recovery, KilledAtAnyMomentLosesNothing)
{
    std::string content = Content(1024 * 1024, 1);
    WriteFileBytes(path_, content);
    const auto begin = std::chrono::steady_clock::now();
    Reap(StartSave(path_, 12, Moment::Never));
    const auto saveUs =
        std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - begin)
                                   .count(),
                               1000);
    content = ReadFileBytes(path_);
    std::mt19937_64 random{std::random_device{}()};
    int rolledBack = 0;
    int kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    // x0 of 1, 2 and 3 digits: the new content is shorter or longer than the old.
    for (int value = 0; std::chrono::steady_clock::now() < end && kills < 80; ++kills) {
        value = value == 9 ? 100 : value == 100 ? 10 : 9;
        const std::string before = content;
        std::string after = before;
        after.replace(0, after.find("\r\n"), "x0=" + std::to_string(value));
        const pid_t pid = StartSave(path_, value, Moment::Never);
        ::usleep(useconds_t(std::uniform_int_distribution<std::int64_t>(0, saveUs)(random)));
        ::kill(pid, SIGKILL);
        Reap(pid);
        const bool copyLeft = std::filesystem::exists(copy_);
        const Names told = RecoverInterruptedSave(path_);
        const std::string now = ReadFileBytes(path_);
        if (copyLeft) {
            ++rolledBack;
            ASSERT_EQ(told, Names{std::string(kRolledBackNotice)}) << "kill " << kills;
            ASSERT_EQ(now, before) << "kill " << kills;
        } else {
            ASSERT_EQ(told, Names{}) << "kill " << kills;
            ASSERT_TRUE(now == before || now == after) << "kill " << kills;
        }
        ASSERT_EQ(testing::FolderNames(dir_.path()), Names{"config.ini"}) << "kill " << kills;
        content = now;
    }
    std::printf("%d kills, %d rolled back\n", kills, rolledBack);
}

// Sets one byte of the file, as another program writing it would.
void Poke(const Path& path, std::int64_t offsetFromStart, char byte)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ::fstat(fd, &status);
    const off_t at = offsetFromStart >= 0 ? off_t(offsetFromStart) : status.st_size - 1;
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
}

struct ChangeCase {
    const char* name;
    // What another program does to the file after the kill; returns what it
    // holds then.
    std::function<std::string(const Path& folder, const Path& path)> change;
};

class ChangedSince : public Recovery, public ::testing::WithParamInterface<ChangeCase> {};

// Someone wrote the file after the save was killed: nothing is overwritten,
// the user learns which is which, the copy holds exactly the old bytes, and
// only a save that needs the copy's name waits for the user.
TEST_P(ChangedSince, KeepsBothAndSaysWhichIsWhich)
{
    const std::string before = Content(200 * 1024, 1);
    WriteFileBytes(path_, before);
    Reap(StartSave(path_, 2, Moment::AfterFirstWrite));
    ASSERT_TRUE(std::filesystem::exists(copy_));
    const std::string theirs = GetParam().change(dir_.path(), path_);
    ASSERT_EQ(ReadFileBytes(path_), theirs);

    EXPECT_EQ(RecoverInterruptedSave(path_),
              Names{Format(kChangedSinceNotice, {copy_.string(), path_.string()})});

    EXPECT_EQ(ReadFileBytes(path_), theirs);
    EXPECT_EQ(ReadFileBytes(copy_), before);
    // Theirs from here on, whatever it holds.
    WriteFileBytes(path_, "x0=5\r\ny0=5\r\n");
    const KeyValue pair{"y0", "6"};
    RecordingSink sink;
    UpdateReport report;
    EXPECT_FALSE(UpdateKeys(path_, std::span(&pair, 1), sink, InPlace(), report));
    EXPECT_EQ(report.reason, Format(kCopyKeptReason, {copy_.string()}));
    const std::string left = Format(kCopyLeftNotice, {copy_.string()});
    EXPECT_EQ(sink.messages, (Names{left, kUnavailable}));
    RecordingSink byRename;
    EXPECT_TRUE(UpdateKeys(path_, std::span(&pair, 1), byRename, report));
    EXPECT_EQ(byRename.messages, Names{left});
    EXPECT_EQ(ReadFileBytes(path_), "x0=5\r\ny0=6\r\n");
    EXPECT_EQ(ReadFileBytes(copy_), before);
}

const ChangeCase kChangeCases[] = {
    {"WrittenInPlace",
     [](const Path&, const Path& path) {
         WriteFileBytes(path, "x0=5\r\ny0=5\r\n");
         return ReadFileBytes(path);
     }},
    {"ReplacedByRename",
     [](const Path& folder, const Path& path) {
         WriteFileBytes(folder / "theirs", "x0=5\r\ny0=5\r\n");
         std::filesystem::rename(folder / "theirs", path);
         return ReadFileBytes(path);
     }},
    // Where the save had written: the new value no longer there.
    {"ByteTheSaveWrote",
     [](const Path&, const Path& path) {
         Poke(path, 3, '7');
         return ReadFileBytes(path);
     }},
    // Where the save had not come yet.
    {"LastByte",
     [](const Path&, const Path& path) {
         Poke(path, -1, '#');
         return ReadFileBytes(path);
     }},
    {"Appended",
     [](const Path&, const Path& path) {
         WriteFileBytes(path, ReadFileBytes(path) + "z");
         return ReadFileBytes(path);
     }},
    {"CutByOneByte",
     [](const Path&, const Path& path) {
         const std::string now = ReadFileBytes(path);
         WriteFileBytes(path, now.substr(0, now.size() - 1));
         return ReadFileBytes(path);
     }},
};

INSTANTIATE_TEST_SUITE_P(Config, ChangedSince, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A save paused just before its commit, in another process, holding the
// save lock: its copy is not touched, and a second save is told why it
// waits. A save by rename holds a lease too, which neither the start-up's
// look nor the refused save breaks: the first save still finishes.
class LiveSave : public Recovery, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveSave, IsNeverRolledBack)
{
    const bool inPlace = GetParam();
    const UpdateOptions options = inPlace ? InPlace() : UpdateOptions{};
    const std::string before = Content(100 * 1024, 1);
    WriteFileBytes(path_, before);
    int paused[2];
    int go[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t saver = ::fork();
    if (saver == 0) {
        UpdateOptions pausing = options;
        pausing.seams.beforeCommit = [&](const FileReservation&) {
            char byte = 'p';
            [[maybe_unused]] auto n = ::write(paused[1], &byte, 1);
            n = ::read(go[0], &byte, 1);
        };
        RecordingSink sink;
        const KeyValue pair{"x0", "2"};
        ::_exit(UpdateKeys(path_, std::span(&pair, 1), sink, pausing) ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(paused[0], &byte, 1), 1);
    EXPECT_EQ(std::filesystem::exists(copy_), inPlace);

    EXPECT_EQ(RecoverInterruptedSave(path_), Names{});
    RecordingSink sink;
    UpdateReport report;
    const KeyValue pair{"y0", "9"};
    EXPECT_FALSE(UpdateKeys(path_, std::span(&pair, 1), sink, options, report));
    EXPECT_EQ(sink.messages, Names{kUnavailable});
    EXPECT_EQ(report.reason, std::string(kBeingSavedReason));
    EXPECT_EQ(std::filesystem::exists(copy_), inPlace);

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string after = before;
    after.replace(0, 4, "x0=2");
    EXPECT_EQ(ReadFileBytes(path_), after);
    EXPECT_EQ(testing::FolderNames(dir_.path()), Names{"config.ini"});
    for (const int fd : {paused[0], paused[1], go[0], go[1]})
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Config, LiveSave, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InPlace" : "ByRename"; });

// What the user reads after the described message, from what the save met.
struct ReasonCase {
    const char* name;
    // Prepares the file; returns the reason expected, empty to skip.
    std::function<std::string(const Path& folder, const Path& path, pid_t& holder)> prepare;
};

std::ostream& operator<<(std::ostream& out, const ReasonCase& c)
{
    return out << c.name;
}

const ReasonCase kReasonCases[] = {
    {"Missing", [](const Path&, const Path&, pid_t&) { return std::string(kFileMissingReason); }},
    {"Folder",
     [](const Path&, const Path& path, pid_t&) {
         std::filesystem::create_directory(path);
         return std::string(kNotRegularReason);
     }},
    {"ReadOnlyFile",
     [](const Path&, const Path& path, pid_t&) {
         WriteFileBytes(path, "x0=1\r\n");
         ::chmod(path.c_str(), 0444);
         return std::string(kReadOnlyFileReason);
     }},
    {"HeldOpenByAProgram",
     [](const Path&, const Path& path, pid_t& holder) {
         WriteFileBytes(path, "x0=1\r\n");
         const char* argv[] = {"sh", "-c",         "exec 3<\"$1\"; exec sleep 30",
                               "sh", path.c_str(), nullptr};
         ::posix_spawn(&holder, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
         struct stat file {};
         ::stat(path.c_str(), &file);
         // Until the shell has become sleep, holding the file.
         const auto end =
             std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kPatienceMs);
         while (std::chrono::steady_clock::now() < end) {
             char name[32] = {};
             const std::string comm = "/proc/" + std::to_string(holder) + "/comm";
             const int fd = ::open(comm.c_str(), O_RDONLY);
             const ssize_t got = fd >= 0 ? ::read(fd, name, sizeof name - 1) : 0;
             if (fd >= 0)
                 ::close(fd);
             if (got > 0 && std::string(name) == "sleep\n" && OtherProcessHolds(file, -1))
                 break;
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
         return Format(kHeldOpenByReason, {"sleep", std::to_string(holder)});
     }},
    {"LockedWholeByAReader",
     [](const Path&, const Path& path, pid_t& holder) {
         WriteFileBytes(path, "x0=1\r\n");
         int ready[2];
         if (::pipe(ready) != 0)
             return std::string("no pipe");
         holder = ::fork();
         if (holder == 0) {
             const int fd = ::open(path.c_str(), O_RDONLY);
             struct flock lock {};
             lock.l_type = F_RDLCK;
             lock.l_whence = SEEK_SET;
             const char done = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
             [[maybe_unused]] auto n = ::write(ready[1], &done, 1);
             for (;;)
                 ::pause();
         }
         char done = 'n';
         [[maybe_unused]] auto n = ::read(ready[0], &done, 1);
         ::close(ready[0]);
         ::close(ready[1]);
         // Not taken for another save: named as the program holding it.
         return Format(kHeldOpenByReason, {"config_tests", std::to_string(holder)});
     }},
    {"ReadOnlyFileSystem",
     [](const Path& folder, const Path&, pid_t&) {
         const Path mount = folder / "ro";
         ::mkdir(mount.c_str(), 0755);
         if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
             return std::string();
         WriteFileBytes(mount / "config.ini", "x0=1\r\n");
         if (::mount("tmpfs", mount.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0) {
             ::umount2(mount.c_str(), MNT_DETACH);
             return std::string();
         }
         return std::string(kReadOnlyFileSystemReason);
     }},
};

class Reason : public Recovery, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(Reason, IsToldAfterTheMessage)
{
    pid_t holder = -1;
    const std::string expected = GetParam().prepare(dir_.path(), path_, holder);
    const bool mounted = std::string(GetParam().name) == "ReadOnlyFileSystem";
    if (expected.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a restricted container)";
    const Path path = mounted ? dir_.path() / "ro" / "config.ini" : path_;
    const KeyValue pair{"x0", "2"};
    RecordingSink sink;
    UpdateReport report;

    EXPECT_FALSE(UpdateKeys(path, std::span(&pair, 1), sink, report));

    EXPECT_EQ(sink.messages, Names{kUnavailable});
    EXPECT_EQ(report.reason, expected);
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    if (mounted)
        ::umount2((dir_.path() / "ro").c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Config, Reason, ::testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

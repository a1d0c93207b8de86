// Which links at the configuration path a save and the saved-values reader
// follow, with real accounts: a member of the consuming program's group may
// write data/, but must not steer a save, or the reader, to another file.
#include "CoreFiles.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "TestAccounts.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "config/UpdateOptions.h"
#include "platform/FileSave.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenz {
namespace {

using testing::Account;
using testing::As;
using testing::FindAccount;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;
using Path = std::filesystem::path;

const std::string kContent = "x0=400\ny0=300\n";
const std::string kUnavailable = "配置文件config.ini不存在或者正在被使用";

class LinkRule : public testing::AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        if (IsSkipped())
            return;
        // data/ is the consuming program's, writable by its group; private/
        // is the owner's alone.
        data_ = folder("data", owner_.uid, group_, 02775);
        path_ = data_ / "config.ini";
        secret_ = WriteFileBytes(dir_.path() / "secret.ini", kContent);
        ::chmod(secret_.c_str(), 0600);
        private_ = ownedFile(folder("private", owner_.uid, owner_.gid, 0700) / "config.ini",
                             kContent, 0600, owner_.uid, owner_.gid);
    }

    // Saves x0 as the account (root: in this process); returns the messages.
    std::string saveAs(const Account* who)
    {
        const auto save = [this] {
            RecordingSink sink;
            try {
                UpdateKey(path_, "x0", "412", sink);
            } catch (const PlatformError& error) {
                return error.text();
            }
            std::string text;
            for (const std::string& message : sink.messages)
                text += message;
            return text;
        };
        return who == nullptr ? save() : As(*who, group_, save);
    }

    void linkAs(const Account& who, const Path& target, const Path& at)
    {
        ASSERT_EQ(As(who, group_,
                     [&] { return ::symlink(target.c_str(), at.c_str()) == 0 ? "" : "no link"; }),
                  "");
    }

    static struct stat Status(const Path& path)
    {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status;
    }

    Path data_;
    Path path_;
    Path secret_;
    Path private_;
};

struct PlantedCase {
    const char* name;
    bool toSecret;    // else to the owner's private file
    bool savedByRoot; // else by the owner
};

class PlantedLink : public LinkRule, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLink, IsRefusedAndItsTargetUntouched)
{
    const PlantedCase& c = GetParam();
    const Path target = c.toSecret ? secret_ : private_;
    linkAs(intruder_, target, path_);
    const struct stat before = Status(target);

    EXPECT_EQ(saveAs(c.savedByRoot ? nullptr : &owner_), kUnavailable);

    EXPECT_EQ(ReadFileBytes(target), kContent);
    EXPECT_EQ(Status(target).st_ino, before.st_ino);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_FALSE(FileReservation(path_).held());
    EXPECT_EQ(FileReservation(path_).availability(), Availability::LinkRefused);
    EXPECT_EQ(FileReservation(path_).reason(), std::string(kLinkRefusedReason));
    // The reader does not show the other file's values, and says why.
    const SavedValues saved = ReadSavedValues(path_);
    EXPECT_EQ(saved.state, ReadState::Unreadable);
    EXPECT_EQ(saved.error, std::string(kLinkRefusedReason));
    EXPECT_FALSE(saved.x0);
}

const PlantedCase kPlantedCases[] = {
    {"ToRootOnlyFileSavedByRoot", true, true},
    {"ToOwnersPrivateFileSavedByRoot", false, true},
    {"ToOwnersPrivateFileSavedByOwner", false, false},
};

INSTANTIATE_TEST_SUITE_P(Config, PlantedLink, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrustedCase {
    const char* name;
    bool linkByOwner; // else by root, the saver
    bool savedByRoot;
};

class TrustedLink : public LinkRule, public ::testing::WithParamInterface<TrustedCase> {};

TEST_P(TrustedLink, IsSavedThrough)
{
    const TrustedCase& c = GetParam();
    if (c.linkByOwner)
        linkAs(owner_, private_, path_);
    else
        std::filesystem::create_symlink(private_, path_);

    EXPECT_EQ(saveAs(c.savedByRoot ? nullptr : &owner_), "");

    EXPECT_EQ(ReadFileBytes(private_), "x0=412\r\ny0=300\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(Status(private_).st_uid, owner_.uid);
    EXPECT_EQ(*ReadSavedValues(path_).x0, "412");
}

const TrustedCase kTrustedCases[] = {
    {"MadeByOwnerSavedByRoot", true, true},
    {"MadeByOwnerSavedByOwner", true, false},
    {"MadeByRootSavedByRoot", false, true},
};

INSTANTIATE_TEST_SUITE_P(Config, TrustedLink, ::testing::ValuesIn(kTrustedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The intruder keeps exchanging the real file and a link to the secret while
// root saves: whatever each save meets, nothing outside data/ is written.
TEST_F(LinkRule, SwapRaceWritesNothingOutsideData)
{
    const Path real = ownedFile(path_, kContent, 0664);
    const Path spare = data_ / "spare";
    linkAs(intruder_, secret_, spare);
    const struct stat before = Status(secret_);

    const pid_t swapper = ::fork();
    if (swapper == 0) {
        const gid_t groups[] = {group_};
        if (::setgroups(1, groups) != 0 || ::setgid(intruder_.gid) != 0 ||
            ::setuid(intruder_.uid) != 0)
            ::_exit(1);
        for (;;)
            ::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE);
    }
    int saved = 0;
    int refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        const std::string outcome = saveAs(nullptr);
        (outcome.empty() ? saved : refused) += 1;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);

    EXPECT_EQ(ReadFileBytes(secret_), kContent);
    EXPECT_EQ(Status(secret_).st_ino, before.st_ino);
    EXPECT_EQ(Status(secret_).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::printf("swap race: %d saves went through, %d refused\n", saved, refused);
}

struct CopyNameCase {
    const char* name;
    bool hardLink;    // else a symbolic link
    bool inPlace;     // the file is hard-linked itself, so the save needs the copy
    const char* told; // what the save says is there
};

class PlantedCopy : public LinkRule, public ::testing::WithParamInterface<CopyNameCase> {};

// Something at the copy's name is never followed, rolled back or removed;
// the save goes on and tells the user once what is there, one that needs the
// copy under the copy's second name, which it leaves free again.
TEST_P(PlantedCopy, IsNeverFollowedNorPutBack)
{
    const CopyNameCase& c = GetParam();
    const Path real = ownedFile(path_, kContent, 0664);
    if (c.inPlace)
        std::filesystem::create_hard_link(real, data_ / "other-name.ini");
    const Path copy = data_ / ".config.ini.quenz-backup";
    if (c.hardLink)
        std::filesystem::create_hard_link(secret_, copy); // however it got there
    else
        linkAs(intruder_, secret_, copy);
    const struct stat before = Status(secret_);

    const std::string outcome = saveAs(nullptr);

    EXPECT_EQ(outcome, copy.string() + "：" + c.told + "，未动它");
    EXPECT_EQ(ReadFileBytes(real), "x0=412\r\ny0=300\r\n");
    if (c.inPlace) { // its other name too
        EXPECT_EQ(ReadFileBytes(data_ / "other-name.ini"), "x0=412\r\ny0=300\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(data_ / ".config.ini.quenz-backup-2"));
    EXPECT_EQ(ReadFileBytes(secret_), kContent);
    EXPECT_EQ(Status(secret_).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Status(copy).st_ino, c.hardLink ? before.st_ino : Status(copy).st_ino);
    EXPECT_EQ(std::filesystem::is_symlink(copy), !c.hardLink);
}

const CopyNameCase kCopyNameCases[] = {
    {"SymbolicLinkSavedByRename", false, false, "这是一个符号链接，不是保存留下的副本，未跟随"},
    {"HardLinkSavedByRename", true, false, "这是一个硬链接，不是保存留下的副本"},
    {"SymbolicLinkWhenTheCopyIsNeeded", false, true,
     "这是一个符号链接，不是保存留下的副本，未跟随"},
    {"HardLinkWhenTheCopyIsNeeded", true, true, "这是一个硬链接，不是保存留下的副本"},
};

INSTANTIATE_TEST_SUITE_P(Config, PlantedCopy, ::testing::ValuesIn(kCopyNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two members of the group save the shared file at once, over and over, in
// place: each save goes through, or is told the other one is saving; none
// meets the other's copy.
TEST_F(LinkRule, TwoMembersSavingAtOnceWaitForEachOther)
{
    std::string content = kContent;
    while (content.size() < 256 * 1024)
        content += "filler=0123456789abcdef0123456789abcdef\n";
    const Path real = ownedFile(path_, content, 0664);
    const Account member{testing::NobodyUid(), testing::NobodyGid()};
    auto start = [&](const Account& who, int first, int out) {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        const gid_t groups[] = {group_};
        if (::setgroups(1, groups) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(1);
        int saved = 0;
        int waited = 0;
        std::string other;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int value = first; std::chrono::steady_clock::now() < end; value += 2) {
            RecordingSink sink;
            UpdateReport report;
            const KeyValue pair{"x0", std::to_string(value)};
            try {
                if (UpdateKeys(path_, std::span(&pair, 1), sink, report)) {
                    ++saved;
                } else if (sink.joined() == kUnavailable &&
                           report.reason == std::string(kBeingSavedReason)) {
                    ++waited;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } else {
                    other += sink.joined() + " (" + report.reason + ")\n";
                }
            } catch (const PlatformError& error) {
                other += error.text() + "\n";
            }
        }
        const std::string result =
            std::to_string(saved) + " " + std::to_string(waited) + "\n" + other;
        [[maybe_unused]] const auto n = ::write(out, result.data(), result.size());
        ::_exit(0);
    };
    int pipes[2][2];
    ASSERT_EQ(::pipe(pipes[0]), 0);
    ASSERT_EQ(::pipe(pipes[1]), 0);
    const pid_t first = start(intruder_, 1000, pipes[0][1]);
    const pid_t second = start(member, 1001, pipes[1][1]);
    std::string results[2];
    for (int i = 0; i < 2; ++i) {
        ::close(pipes[i][1]);
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(pipes[i][0], chunk, sizeof chunk)) > 0)
            results[i].append(chunk, std::size_t(got));
        ::close(pipes[i][0]);
    }
    ::waitpid(first, nullptr, 0);
    ::waitpid(second, nullptr, 0);

    int savedInAll = 0;
    for (const std::string& result : results) {
        const std::size_t line = result.find('\n');
        ASSERT_NE(line, std::string::npos) << result;
        EXPECT_EQ(result.substr(line + 1), "");
        savedInAll += std::stoi(result.substr(0, line));
    }
    EXPECT_GT(savedInAll, 0);
    EXPECT_EQ(testing::FolderNames(data_), Names{"config.ini"});
    std::printf("saves by each member (saved, told to wait): %s | %s\n",
                results[0].substr(0, results[0].find('\n')).c_str(),
                results[1].substr(0, results[1].find('\n')).c_str());
}

struct SharedCopyCase {
    const char* name;
    bool folderOpen; // the group may write data/, else the copy goes to the state folder
    bool killed;     // the member's save is killed before its commit
};

class SharedCopy : public LinkRule, public ::testing::WithParamInterface<SharedCopyCase> {};

// A member of the group saves the shared file in place: the copy takes the
// file's group and mode, beside the file or, in a folder closed to the
// member, in the member's own state folder; a killed save is rolled back by
// the next start, the file's owner's when the copy is beside the file.
TEST_P(SharedCopy, IsUsableByThoseWhoShareTheFile)
{
    const SharedCopyCase& c = GetParam();
    const Path real = ownedFile(path_, kContent, 0664);
    // Not set-group-ID: the copy gets the file's group only if it is given it.
    ::chmod(data_.c_str(), c.folderOpen ? 0775 : 0755);
    const Path state = dir_.path() / "state";
    std::filesystem::create_directory(state);
    ::chown(state.c_str(), intruder_.uid, intruder_.gid);
    ::chmod(state.c_str(), 0700);
    struct stat file {};
    ASSERT_EQ(::stat(real.c_str(), &file), 0);
    char stateName[96];
    std::snprintf(stateName, sizeof stateName, "%llx-%llx.quenz-backup",
                  static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    const Path copy =
        c.folderOpen ? data_ / ".config.ini.quenz-backup" : state / "quenzcalib" / stateName;

    const std::string outcome = As(intruder_, group_, [&] {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        std::string seen = "no copy";
        UpdateOptions options;
        options.seams.beforeCommit = [&](const FileReservation&) {
            struct stat made {};
            if (::stat(copy.c_str(), &made) == 0) {
                seen = std::to_string(made.st_gid == group_) + " " +
                       std::to_string(made.st_mode & 07777);
            }
            if (c.killed)
                ::raise(SIGKILL);
        };
        RecordingSink sink;
        const KeyValue pair{"x0", "412"};
        UpdateKeys(path_, std::span(&pair, 1), sink, options);
        return seen + " " + sink.joined();
    });

    if (!c.killed) {
        // No lease for a member: the save says what it could not see.
        EXPECT_EQ(outcome, "1 " + std::to_string(0664) + " " + std::string(kUnseenOpenersNotice));
        EXPECT_EQ(ReadFileBytes(real), "x0=412\r\ny0=300\r\n");
        EXPECT_FALSE(std::filesystem::exists(copy));
        return;
    }
    EXPECT_EQ(outcome, "child died");
    struct stat left {};
    ASSERT_EQ(::stat(copy.c_str(), &left), 0);
    EXPECT_EQ(left.st_gid, group_);
    EXPECT_EQ(left.st_mode & 07777, 0664u);
    // The owner's start-up, or the member's own for a copy in the member's state folder.
    const std::string told = As(c.folderOpen ? owner_ : intruder_, group_, [&] {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        std::string text;
        for (const std::string& notice : RecoverInterruptedSave(path_))
            text += notice;
        return text;
    });
    EXPECT_EQ(told, std::string(kRolledBackNotice));
    EXPECT_EQ(ReadFileBytes(real), kContent);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(testing::FolderNames(data_), Names{"config.ini"});
}

const SharedCopyCase kSharedCopyCases[] = {
    {"BesideTheFile", true, false},
    {"BesideTheFileKilled", true, true},
    {"InTheStateFolder", false, false},
    {"InTheStateFolderKilled", false, true},
};

INSTANTIATE_TEST_SUITE_P(Config, SharedCopy, ::testing::ValuesIn(kSharedCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder closed to the member and no state folder of the member's own to
// take the copy: refused with the reason, nothing written anywhere.
TEST_F(LinkRule, ClosedFolderWithoutStateFolderSaysWhy)
{
    const Path real = ownedFile(path_, kContent, 0664);
    ::chmod(data_.c_str(), 0755);

    const std::string outcome = As(intruder_, group_, [&] {
        ::setenv("XDG_STATE_HOME", (dir_.path() / "nowhere" / "state").c_str(), 1);
        RecordingSink sink;
        UpdateReport report;
        const KeyValue pair{"x0", "412"};
        UpdateKeys(path_, std::span(&pair, 1), sink, report);
        return sink.joined() + " " + report.reason;
    });

    EXPECT_EQ(outcome, kUnavailable + " " + std::string(kFolderNotWritableReason));
    EXPECT_EQ(ReadFileBytes(real), kContent);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nowhere"));
}

// The owner's own file in a folder only root may write: no new file can be
// made beside it, so it is rewritten in place, its copy in the owner's state
// folder.
TEST_F(LinkRule, OwnFileInAClosedFolderSavesInPlace)
{
    const Path real = WriteFileBytes(path_, kContent);
    ::chown(real.c_str(), owner_.uid, owner_.gid);
    ::chmod(real.c_str(), 0644);
    ::chown(data_.c_str(), 0, 0);
    ::chmod(data_.c_str(), 0755);
    const Path state = dir_.path() / "owner-state";
    std::filesystem::create_directory(state);
    ::chown(state.c_str(), owner_.uid, owner_.gid);
    ::chmod(state.c_str(), 0700);
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);

    const std::string outcome = As(owner_, owner_.gid, [&] {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        RecordingSink sink;
        UpdateReport report;
        const KeyValue pair{"x0", "412"};
        const bool saved = UpdateKeys(path_, std::span(&pair, 1), sink, report);
        return std::to_string(saved) + " " + sink.joined() + report.reason;
    });

    EXPECT_EQ(outcome, "1 ");
    EXPECT_EQ(ReadFileBytes(real), "x0=412\r\ny0=300\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // in place
    EXPECT_EQ(testing::FolderNames(data_), Names{"config.ini"});
    EXPECT_TRUE(testing::FolderNames(state / "quenzcalib").empty());
}

} // namespace
} // namespace quenz

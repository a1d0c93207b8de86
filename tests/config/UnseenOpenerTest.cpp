// What a member of the consuming program's group cannot see when it saves
// the shared file: it may take no lease, and /proc shows it only its own
// processes. A program of the file's owner that adds to the file meanwhile
// keeps what it added, and the member is told what the save could not see.
#include "CoreFiles.h"
#include "Patience.h"
#include "RecordingSink.h"
#include "TestAccounts.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/FileSave.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenz {
namespace {

using testing::Account;
using testing::As;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;
using Path = std::filesystem::path;

const std::string kContent = "x0=400\r\ny0=300\r\n";
const std::string kUnavailable = "配置文件config.ini不存在或者正在被使用";

std::string WithX0(const std::string& value)
{
    return "x0=" + value + "\r\ny0=300\r\n";
}

// data/ is the consuming program's, writable by its group, and so is the file.
class SharedFile : public testing::AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        if (IsSkipped())
            return;
        data_ = folder("data", owner_.uid, group_, 02775);
        path_ = ownedFile(data_ / "config.ini", kContent, 0664);
    }

    // The member saves x0 while, right before the save's cut, a program of
    // the file's owner changes the file through a descriptor opened for
    // appending: "1" or "0" for saved, each message, the reason.
    std::string saveWhileTheOwner(const std::function<bool(int fd)>& change,
                                  const std::string& value, std::chrono::milliseconds wait)
    {
        int go[2];
        int done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0)
            return "no pipe";
        // Each end in one process only: a side that dies ends the other's read.
        const pid_t owners = ::fork();
        if (owners == 0) {
            ::close(go[1]);
            ::close(done[0]);
            const gid_t groups[] = {group_};
            char byte = 0;
            if (::setgroups(1, groups) != 0 || ::setgid(owner_.gid) != 0 ||
                ::setuid(owner_.uid) != 0 || ::read(go[0], &byte, 1) != 1)
                ::_exit(1);
            const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
            const bool changed = fd >= 0 && change(fd);
            ::close(fd);
            ::_exit(changed && ::write(done[1], "d", 1) == 1 ? 0 : 1);
        }
        ::close(go[0]);
        ::close(done[1]);
        const std::string outcome = As(intruder_, group_, [&] {
            bool changed = false;
            UpdateOptions options;
            options.wait = wait;
            options.seams.beforeCommit = [&](const FileReservation&) {
                char byte = 0;
                if (!changed && ::write(go[1], "g", 1) == 1)
                    changed = ::read(done[0], &byte, 1) == 1;
            };
            RecordingSink sink;
            UpdateReport report;
            const KeyValue pair{"x0", value};
            const bool saved = UpdateKeys(path_, std::span(&pair, 1), sink, options, report);
            return std::string(changed ? "" : "unchanged ") + std::to_string(saved) + "|" +
                   sink.joined() + "|" + report.reason;
        });
        ::close(go[1]);
        ::close(done[0]);
        int status = 0;
        ::waitpid(owners, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? outcome : "owner's program failed";
    }

    Path data_;
    Path path_;
};

struct GrowthCase {
    const char* name;
    const char* value; // x0's new value, against 400
    const char* added; // what the owner's program appends
};

class AddedDuringASave : public SharedFile, public ::testing::WithParamInterface<GrowthCase> {
protected:
    std::string saveWhileTheOwnerAppends(std::chrono::milliseconds wait)
    {
        const std::string added = GetParam().added;
        return saveWhileTheOwner(
            [&](int fd) {
                return ::write(fd, added.data(), added.size()) == ssize_t(added.size());
            },
            GetParam().value, wait);
    }
};

// Lines added past where the save left the file are never cut off: the
// save gives way, the file holding the old content and theirs after it and
// no copy left; tried again, as a save does for a file in use, it saves
// over both.
TEST_P(AddedDuringASave, IsNeverCutOff)
{
    const std::string added = GetParam().added;

    EXPECT_EQ(saveWhileTheOwnerAppends(std::chrono::milliseconds(0)),
              "0|" + kUnavailable + "|" + std::string(kHeldOpenReason));
    EXPECT_EQ(ReadFileBytes(path_), kContent + added);
    EXPECT_EQ(testing::FolderNames(data_), Names{"config.ini"});

    EXPECT_EQ(saveWhileTheOwnerAppends(std::chrono::milliseconds(testing::kPatienceMs)),
              "1|" + std::string(kUnseenOpenersNotice) + "|");
    EXPECT_EQ(ReadFileBytes(path_), WithX0(GetParam().value) + added + added);
    EXPECT_EQ(testing::FolderNames(data_), Names{"config.ini"});
}

// The new content ends before, at and past the old end; past it by more
// than was added, what was added moves down over all of it.
const GrowthCase kGrowthCases[] = {
    {"ShorterValue", "4", "added=1\r\nadded=2\r\n"},
    {"SameLengthValue", "412", "added=1\r\nadded=2\r\n"},
    {"LongerValue", "41234", "added=1\r\nadded=2\r\n"},
    {"LongerByMoreThanWasAdded", "4123456789", "z\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Config, AddedDuringASave, ::testing::ValuesIn(kGrowthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut instead, the file is theirs as they left it: the copy keeps the old
// bytes beside it, and the user learns which holds what.
TEST_F(SharedFile, CutDuringASaveIsKeptBesideTheOldBytes)
{
    const Path copy = data_ / ".config.ini.quenz-backup";

    EXPECT_EQ(saveWhileTheOwner([](int fd) { return ::ftruncate(fd, 5) == 0; }, "412",
                                std::chrono::milliseconds(0)),
              "0|" + Format(kChangedDuringSaveNotice, {copy.string(), path_.string()}) + "|" +
                  kUnavailable + "|" + std::string(kHeldOpenReason));

    EXPECT_EQ(ReadFileBytes(path_), "x0=41");
    EXPECT_EQ(ReadFileBytes(copy), kContent);
}

struct SaverCase {
    const char* name;
    bool owner; // else a member of the group
    const char* told;
};

class CommandLineSave : public SharedFile, public ::testing::WithParamInterface<SaverCase> {};

// The real command line says once what the save could not see, before the
// saved message; the file's owner, whose lease sees every opener, is not told.
TEST_P(CommandLineSave, SaysOnceWhatItCouldNotSee)
{
    const Account& saver = GetParam().owner ? owner_ : intruder_;
    const std::string output = As(saver, group_, [&] {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        const std::string command =
            testing::CliForAccounts() + " --center 7,8 --config '" + path_.string() + "' 2>&1";
        FILE* cli = ::popen(command.c_str(), "r");
        std::string text;
        char chunk[4096];
        while (cli != nullptr && std::fgets(chunk, sizeof chunk, cli) != nullptr)
            text += chunk;
        const int status = cli != nullptr ? ::pclose(cli) : -1;
        return std::to_string(status) + "|" + text;
    });

    EXPECT_EQ(output, "0|" + std::string(GetParam().told) + "中心点已保存!\n");
    EXPECT_EQ(ReadFileBytes(path_), "x0=7\r\ny0=8\r\n");
}

const SaverCase kSaverCases[] = {
    {"ByAMember", false, "保存时看不到其他账户的程序是否正打开此文件\n"},
    {"ByTheFilesOwner", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Config, CommandLineSave, ::testing::ValuesIn(kSaverCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

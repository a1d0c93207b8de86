// Links in the folders on the way to the configuration file, with real
// accounts and the real command-line executable: a member of the group that
// may write app/ puts a link where app/data was, and root saves through it.
#include "CoreFiles.h"
#include "TestAccounts.h"
#include "config/SavedValues.h"
#include "platform/SaveTexts.h"

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenz {
namespace {

using testing::Account;
using testing::As;
using testing::FindAccount;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Path = std::filesystem::path;

const std::string kContent = "x0=400\r\ny0=300\r\n";
const std::string kSaved = "x0=7\r\ny0=8\r\n";

struct Outcome {
    int status = -1;    // -1: did not end by exiting
    std::string output; // standard output and error together
};

// quenzcalib-cli --center 7,8 --config path, in a locale that shows its texts.
Outcome SaveCenterWithCli(const Path& path)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("LC_ALL=") && !text.starts_with("LANG=") &&
            !text.starts_with("LANGUAGE="))
            env.emplace_back(text);
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* argv[] = {QUENZ_CLI_EXECUTABLE, "--center",   "7,8",
                          "--config",           path.c_str(), nullptr};

    Outcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char chunk[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(fds[0], chunk, sizeof chunk)) > 0)
        outcome.output.append(chunk, std::size_t(got));
    ::close(fds[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    return outcome;
}

struct stat Status(const Path& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// app/ is the consuming program's, writable by its group; root-only/ and
// the file in it are root's alone.
class FolderLink : public testing::AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        if (IsSkipped())
            return;
        app_ = folder("app", owner_.uid, group_, 02775);
        folder("root-only", 0, 0, 0700);
        rootOnly_ = WriteFileBytes(dir_.path() / "root-only" / "config.ini", kContent);
        ::chmod(rootOnly_.c_str(), 0600);
    }

    // Owned by the consuming program's account and writable by its group.
    Path sharedFile(const Path& path) { return ownedFile(path, kContent, 0664); }

    void linkAs(const Account* who, const std::string& target, const Path& at)
    {
        if (who == nullptr) {
            std::filesystem::create_symlink(target, at);
            return;
        }
        ASSERT_EQ(As(*who, group_,
                     [&] { return ::symlink(target.c_str(), at.c_str()) == 0 ? "" : "no link"; }),
                  "");
    }

    Path app_;
    Path rootOnly_;
};

struct PlantedCase {
    const char* name;
    bool viaOwnFolder; // to the intruder's folder, whose config.ini leads on
};

std::ostream& operator<<(std::ostream& out, const PlantedCase& c)
{
    return out << c.name;
}

class PlantedFolderLink : public FolderLink, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedFolderLink, IsRefusedAndTheRootOnlyFileUntouched)
{
    const PlantedCase& c = GetParam();
    sharedFile(folder("app/data", owner_.uid, group_, 02775) / "config.ini");
    std::string target = rootOnly_.parent_path().string();
    if (c.viaOwnFolder) {
        const Path own = folder("intruder", intruder_.uid, intruder_.gid, 0755);
        linkAs(&intruder_, rootOnly_.string(), own / "config.ini");
        target = "../intruder"; // against app/, which holds the link
    }
    // In a folder the group may write, the intruder may move app/data aside.
    ASSERT_EQ(As(intruder_, group_,
                 [&] {
                     return ::rename((app_ / "data").c_str(), (app_ / "data.old").c_str()) == 0 &&
                                    ::symlink(target.c_str(), (app_ / "data").c_str()) == 0
                                ? ""
                                : "no link";
                 }),
              "");
    const Path path = app_ / "data" / "config.ini";
    const struct stat before = Status(rootOnly_);

    const Outcome outcome = SaveCenterWithCli(path);

    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find(kLinkRefusedReason), std::string::npos) << outcome.output;
    EXPECT_EQ(ReadFileBytes(rootOnly_), kContent);
    const struct stat after = Status(rootOnly_);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFileBytes(app_ / "data.old" / "config.ini"), kContent);
    // The reader does not show the root-only values either, and says why.
    const SavedValues saved = ReadSavedValues(path);
    EXPECT_EQ(saved.state, ReadState::Unreadable);
    EXPECT_EQ(saved.error, std::string(kLinkRefusedReason));
    EXPECT_FALSE(saved.x0);
}

const PlantedCase kPlantedCases[] = {
    {"ToARootOnlyFolder", false},
    {"ToOwnFolderWhoseFileLeadsOn", true},
};

INSTANTIATE_TEST_SUITE_P(Config, PlantedFolderLink, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Maker { Root, Owner };

struct TrustedCase {
    const char* name;
    Maker maker;
    const char* linkAt;  // the link, under the test folder
    const char* target;  // as written in it; one starting with / is under the test folder
    const char* savedTo; // the path given, under the test folder
    const char* landsIn; // the file that takes the save
};

std::ostream& operator<<(std::ostream& out, const TrustedCase& c)
{
    return out << c.name;
}

class TrustedFolderLink : public FolderLink, public ::testing::WithParamInterface<TrustedCase> {};

// A link the rule trusts leads the save on, and the reader with it; ".."
// after a link is the parent of where it leads, as the kernel has it.
TEST_P(TrustedFolderLink, IsSavedThrough)
{
    const TrustedCase& c = GetParam();
    folder("data", owner_.uid, group_, 02775);
    folder("deep/data", owner_.uid, group_, 02775);
    folder("owners", owner_.uid, owner_.gid, 0755);
    const Path files[] = {sharedFile(dir_.path() / "data" / "config.ini"),
                          sharedFile(dir_.path() / "deep" / "config.ini"),
                          sharedFile(app_ / "config.ini")};
    const std::string target =
        c.target[0] == '/' ? dir_.path().string() + c.target : std::string(c.target);
    linkAs(c.maker == Maker::Root ? nullptr : &owner_, target, dir_.path() / c.linkAt);
    const Path path = dir_.path().string() + "/" + c.savedTo;

    const Outcome outcome = SaveCenterWithCli(path);

    EXPECT_EQ(outcome.status, 0) << outcome.output;
    for (const Path& file : files)
        EXPECT_EQ(ReadFileBytes(file), file == dir_.path() / c.landsIn ? kSaved : kContent) << file;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / c.linkAt));
    EXPECT_EQ(Status(dir_.path() / c.landsIn).st_uid, owner_.uid);
    EXPECT_EQ(ReadSavedValues(path).x0, "7");
}

const TrustedCase kTrustedCases[] = {
    {"MadeByRootInTheSharedFolder", Maker::Root, "app/data", "/data", "app/data/config.ini",
     "data/config.ini"},
    {"MadeByOwnerInAFolderOnlyHeWrites", Maker::Owner, "owners/data", "../data",
     "owners/data/config.ini", "data/config.ini"},
    {"DotDotAfterItIsTheTargetsParent", Maker::Root, "app/data", "../deep/data",
     "app/data/../config.ini", "deep/config.ini"},
};

INSTANTIATE_TEST_SUITE_P(Config, TrustedFolderLink, ::testing::ValuesIn(kTrustedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

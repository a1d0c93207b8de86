// A member's in-place save killed with its copy in the member's own state
// folder, as data/ is closed to members: the file carries a mark, so no
// other account goes on over what it half wrote, and only the member and
// root, who may reach the copy, roll it back.
#include "CoreFiles.h"
#include "RecordingSink.h"
#include "TestAccounts.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/FileSave.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace quenz {
namespace {

using testing::Account;
using testing::As;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Path = std::filesystem::path;

const std::string kContent = "x0=400\r\ny0=300\r\n";
const std::string kUnavailable = "配置文件config.ini不存在或者正在被使用";
constexpr const char* kMark = "user.quenzcalib.copy";

std::string WithX0(const std::string& value)
{
    return "x0=" + value + "\r\ny0=300\r\n";
}

// The mark on the file, or "none".
std::string MarkOn(const Path& path)
{
    char value[512];
    const ssize_t got = ::getxattr(path.c_str(), kMark, value, sizeof value);
    return got < 0 ? "none" : std::string(value, std::size_t(got));
}

// The cli with args, in a locale that shows its texts: "status|output".
std::string RunCli(std::vector<std::string> args)
{
    args.insert(args.begin(), testing::CliForAccounts());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char chunk[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(fds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, std::size_t(got));
    ::close(fds[0]);
    int status = -1;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        status = WEXITSTATUS(status);
    return std::to_string(status) + "|" + output;
}

class MarkedCopy : public testing::AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        if (IsSkipped())
            return;
        // The group may write the file, not the folder.
        data_ = folder("data", owner_.uid, group_, 0755);
        path_ = ownedFile(data_ / "config.ini", kContent, 0664);
        char setting[8] = "";
        if (::getxattr(path_.c_str(), kMark, setting, 0) < 0 && errno == ENOTSUP)
            GTEST_SKIP() << "no extended attributes where the test's files are";
        for (const Account* who : {&intruder_, &member_})
            makeStateFolder(*who);
        struct stat file {};
        ::stat(path_.c_str(), &file);
        char name[96];
        std::snprintf(name, sizeof name, "%llx-%llx.quenz-backup",
                      static_cast<unsigned long long>(file.st_dev),
                      static_cast<unsigned long long>(file.st_ino));
        copyName_ = name;
    }

    void TearDown() override
    {
        for (const Path& made : made_)
            std::filesystem::remove_all(made);
    }

    static Path HomeOf(const Account& who) { return ::getpwuid(who.uid)->pw_dir; }
    static Path StateOf(const Account& who) { return HomeOf(who) / ".local/state/quenzcalib"; }

    // The account's own state folder under its home, where root looks for
    // its copies; the test accounts have no home of their own.
    void makeStateFolder(const Account& who)
    {
        const Path home = HomeOf(who);
        if (!std::filesystem::exists(home))
            made_.push_back(home);
        else if (!std::filesystem::exists(home / ".local"))
            made_.push_back(home / ".local");
        std::filesystem::create_directories(StateOf(who));
        for (const Path& folder : {home, home / ".local", home / ".local/state", StateOf(who)}) {
            ::chown(folder.c_str(), who.uid, who.gid);
            ::chmod(folder.c_str(), 0700);
        }
    }

    // Saves x0 as the account (root: here), its state folder the one under
    // its home: "1" or "0", each message, then why.
    std::string saveAs(const Account* who, const std::string& value, UpdateOptions options = {})
    {
        const auto save = [&] {
            ::unsetenv("XDG_STATE_HOME");
            if (who != nullptr)
                ::setenv("HOME", HomeOf(*who).c_str(), 1);
            RecordingSink sink;
            UpdateReport report;
            const KeyValue pair{"x0", value};
            const bool saved = UpdateKeys(path_, std::span(&pair, 1), sink, options, report);
            return std::to_string(saved) + "|" + sink.joined() + "|" + report.reason;
        };
        return who == nullptr ? save() : As(*who, group_, save);
    }

    // The intruder, a member of the group, killed half-way through a save.
    void killSave()
    {
        UpdateOptions dying;
        dying.seams.afterFirstWrite = [](const FileReservation&) { ::raise(SIGKILL); };
        ASSERT_EQ(saveAs(&intruder_, "412", dying), "child died");
        ASSERT_TRUE(std::filesystem::exists(copy()));
        ASSERT_NE(ReadFileBytes(path_), kContent);
        ASSERT_EQ(MarkOn(path_), std::to_string(intruder_.uid) + "\n" + copyName_);
    }

    Path copy() const { return StateOf(intruder_) / copyName_; }

    std::string refusal() const
    {
        return Format(kMarkedCopyReason, {testing::kTestIntruder, copy().string()});
    }

    static std::string Unseen() { return std::string(kUnseenOpenersNotice); }

    Path data_;
    Path path_;
    std::string copyName_;
    std::vector<Path> made_;
};

// Another member cannot reach the copy: its save and its look refuse,
// naming the account and the copy, and leave the file as it is.
TEST_F(MarkedCopy, AnotherMembersSaveIsRefused)
{
    killSave();
    const std::string torn = ReadFileBytes(path_);

    EXPECT_EQ(saveAs(&member_, "7"), "0|" + kUnavailable + "|" + refusal());
    const std::string shown = As(member_, group_, [&] {
        ::setenv("HOME", HomeOf(member_).c_str(), 1);
        return RunCli({"--center", "7,8", "--config", path_.string()}) + "#" +
               RunCli({"--show", "--config", path_.string()});
    });
    EXPECT_EQ(shown.substr(0, shown.find('|')), "1");
    EXPECT_NE(shown.find(refusal()), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.find('#') + 1, 2), "1|") << shown;
    EXPECT_NE(shown.find(Format(kHalfWrittenNotice, {refusal()})), std::string::npos) << shown;

    EXPECT_EQ(ReadFileBytes(path_), torn);
    EXPECT_TRUE(std::filesystem::exists(copy()));
    EXPECT_EQ(MarkOn(path_), std::to_string(intruder_.uid) + "\n" + copyName_);
}

struct Recoverer {
    const char* name;
    bool root; // else the member who was killed
};

class MarkedCopyRecovered : public MarkedCopy, public ::testing::WithParamInterface<Recoverer> {};

// Root, or the member itself, reaches the copy in the member's state folder:
// the old bytes go back before the save, the copy and the mark go, and the
// next member's save just works.
TEST_P(MarkedCopyRecovered, ThenSaved)
{
    killSave();
    const bool root = GetParam().root;

    EXPECT_EQ(saveAs(root ? nullptr : &intruder_, "7"),
              "1|" + std::string(kRolledBackNotice) + (root ? "" : "|" + Unseen()) + "|");

    EXPECT_EQ(ReadFileBytes(path_), WithX0("7"));
    EXPECT_FALSE(std::filesystem::exists(copy()));
    EXPECT_EQ(MarkOn(path_), "none");
    EXPECT_EQ(saveAs(&member_, "8"), "1|" + Unseen() + "|");
    EXPECT_EQ(ReadFileBytes(path_), WithX0("8"));
}

const Recoverer kRecoverers[] = {{"ByRoot", true}, {"ByTheMemberItself", false}};

INSTANTIATE_TEST_SUITE_P(Config, MarkedCopyRecovered, ::testing::ValuesIn(kRecoverers),
                         [](const auto& info) { return std::string(info.param.name); });

struct ForgedCase {
    const char* name;
    const char* mark; // %n the copy's name; %u the member's uid
    // What the intruder put at the copy's name in the member's state folder.
    enum class Planted { Nothing, LinkToSecret, HardLink, OwnersFile } planted;
    bool noAccount = false; // the mark names no account there is
};

class ForgedMark : public MarkedCopy, public ::testing::WithParamInterface<ForgedCase> {};

// A mark the intruder wrote on the file, naming the member, whose state folder
// holds what is no copy of ours: root's save never reads or puts back what
// it leads to, drops the mark and says so, and saves.
TEST_P(ForgedMark, LeadsNowhere)
{
    const ForgedCase& c = GetParam();
    const Path secret = WriteFileBytes(dir_.path() / "secret.ini", "secret=1\n");
    ::chmod(secret.c_str(), 0600);
    const Path at = StateOf(member_) / copyName_;
    switch (c.planted) {
    case ForgedCase::Planted::Nothing:
        break;
    case ForgedCase::Planted::LinkToSecret:
        std::filesystem::create_symlink(secret, at);
        ::lchown(at.c_str(), member_.uid, member_.gid);
        break;
    case ForgedCase::Planted::HardLink:
        std::filesystem::create_hard_link(secret, at);
        break;
    case ForgedCase::Planted::OwnersFile:
        WriteFileBytes(at, "x0=1\n");
        ::chown(at.c_str(), owner_.uid, owner_.gid);
        break;
    }
    std::string mark = c.mark;
    if (const auto n = mark.find("%n"); n != std::string::npos)
        mark.replace(n, 2, copyName_);
    if (const auto u = mark.find("%u"); u != std::string::npos)
        mark.replace(u, 2, std::to_string(member_.uid));
    ASSERT_EQ(As(intruder_, group_,
                 [&] {
                     return std::to_string(
                         ::setxattr(path_.c_str(), kMark, mark.data(), mark.size(), 0));
                 }),
              "0");
    const std::string planted = c.planted == ForgedCase::Planted::Nothing ? "" : ReadFileBytes(at);

    const std::string saved = saveAs(nullptr, "7");

    // Named where a copy would be, never where the mark pointed.
    const Path named = c.noAccount ? Path(copyName_) : StateOf(member_) / copyName_;
    EXPECT_EQ(saved, "1|" + Format(kStaleMarkNotice, {named.string()}) + "|");
    EXPECT_EQ(ReadFileBytes(path_), WithX0("7"));
    EXPECT_EQ(MarkOn(path_), "none");
    EXPECT_EQ(ReadFileBytes(secret), "secret=1\n");
    if (c.planted != ForgedCase::Planted::Nothing) {
        EXPECT_EQ(ReadFileBytes(at), planted);
    }
}

const ForgedCase kForgedCases[] = {
    {"NoCopyThere", "%u\n%n", ForgedCase::Planted::Nothing},
    {"LinkAtTheName", "%u\n%n", ForgedCase::Planted::LinkToSecret},
    {"HardLinkAtTheName", "%u\n%n", ForgedCase::Planted::HardLink},
    {"AnotherAccountsFileAtTheName", "%u\n%n", ForgedCase::Planted::OwnersFile},
    {"NameOutOfTheFolder", "%u\n../../../../secret.ini", ForgedCase::Planted::Nothing},
    {"NoSuchAccount", "4000000000\n%n", ForgedCase::Planted::Nothing, true},
};

INSTANTIATE_TEST_SUITE_P(Config, ForgedMark, ::testing::ValuesIn(kForgedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

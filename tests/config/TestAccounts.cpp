/*
 * Provides the system accounts that permission tests act as, and the fixture that hands them to
 * each case. Suite setup creates the accounts and the shared command line copy while still root;
 * per-case setup then only looks the accounts up, skipping the case if one is missing. Tests build
 * folders and files with chosen owners, then run code under another identity in a child process,
 * so the test process itself stays root.
 */
#include "TestAccounts.h"

#include "Patience.h"
#include "ProcessHelpers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenz::testing {

namespace {

bool RunCommand(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// The ids are copied out because a later getpwnam may overwrite the entry it returned. Since uid 0
// means absent, looking up root gives the same uid as a missing name.
Account FindAccount(const char* name)
{
    const passwd* entry = ::getpwnam(name);
    return entry != nullptr ? Account{entry->pw_uid, entry->pw_gid} : Account{};
}

void MakeTestAccounts()
{
    if (::geteuid() != 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    // Command results are ignored: useradd also fails for an account that already exists, so only
    // the lookup at the top of each pass decides success. Running out of time is silent here;
    // FindTestAccounts reports it as a skip reason.
    while (std::chrono::steady_clock::now() < end) {
        if (FindAccount(kTestOwner).uid != 0 && FindAccount(kTestIntruder).uid != 0 &&
            FindAccount(kTestMember).uid != 0)
            return;
        // Another process may hold the account files' lock a moment.
        RunCommand(std::string("groupadd -f ") + kTestGroup);
        RunCommand(std::string("useradd -M -N -g ") + kTestGroup + " -s /usr/sbin/nologin " +
                   kTestOwner);
        for (const char* member : {kTestIntruder, kTestMember})
            RunCommand(std::string("useradd -M -N -G ") + kTestGroup + " -s /usr/sbin/nologin " +
                       member);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string As(const Account& who, gid_t group, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        const gid_t groups[] = {group};
        // The uid must change last: once root is given up, setgroups and setgid would be refused.
        // setgroups also replaces root's supplementary groups, leaving just the one passed in.
        if (::setgroups(1, groups) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            return std::string("cannot become the account");
        return body();
    });
}

std::string FindTestAccounts(TestAccounts& accounts)
{
    if (::geteuid() != 0)
        return "needs root to create the accounts and act as them";
    accounts.owner = FindAccount(kTestOwner);
    accounts.intruder = FindAccount(kTestIntruder);
    accounts.member = FindAccount(kTestMember);
    const group* entry = ::getgrnam(kTestGroup);
    if (accounts.owner.uid == 0 || accounts.intruder.uid == 0 || accounts.member.uid == 0 ||
        entry == nullptr)
        return "could not create the test accounts (useradd)";
    accounts.group = entry->gr_gid;
    return {};
}

void AccountsTest::SetUpTestSuite()
{
    MakeTestAccounts();
    CliForAccounts(); // copied here, as root, before any case acts as another account
}

void AccountsTest::SetUp()
{
    TestAccounts accounts;
    // GTEST_SKIP returns from this function only, so a derived SetUp must check IsSkipped() before
    // using the ids, which are still 0.
    if (const std::string why = FindTestAccounts(accounts); !why.empty())
        GTEST_SKIP() << why;
    owner_ = accounts.owner;
    intruder_ = accounts.intruder;
    member_ = accounts.member;
    group_ = accounts.group;
    ::chmod(dir_.path().c_str(), 0755);
}

std::filesystem::path AccountsTest::folder(const char* name, uid_t uid, gid_t gid, mode_t mode)
{
    const std::filesystem::path path = dir_.path() / name;
    // The mode is applied by chmod afterwards because the umask would trim it at creation: 02775
    // under umask 022 would lose group write.
    std::filesystem::create_directories(path);
    ::chown(path.c_str(), uid, gid);
    ::chmod(path.c_str(), mode);
    return path;
}

std::filesystem::path AccountsTest::ownedFile(const std::filesystem::path& path,
                                              const std::string& bytes, mode_t mode)
{
    return ownedFile(path, bytes, mode, owner_.uid, group_);
}

std::filesystem::path AccountsTest::ownedFile(const std::filesystem::path& path,
                                              const std::string& bytes, mode_t mode, uid_t uid,
                                              gid_t gid)
{
    // Ownership changes before the mode, since chown can clear set-id bits on an executable file.
    WriteFileBytes(path, bytes);
    ::chown(path.c_str(), uid, gid);
    ::chmod(path.c_str(), mode);
    return path;
}

std::string CliForAccounts()
{
    // Made by the test's own process, removed when it ends; a child as
    // another account only runs it.
    struct Copy {
        std::filesystem::path folder;
        std::string path = QUENZ_CLI_EXECUTABLE;
        // A forked child inherits this value but has its own pid, so its exit leaves the folder
        // for the parent to remove.
        pid_t maker = ::getpid();
        Copy()
        {
            char made[] = "/tmp/quenz-cli-XXXXXX";
            // mkdtemp creates the folder as 0700, hence the chmod to 0755 below. If it fails, path
            // keeps the built executable's location.
            if (::mkdtemp(made) == nullptr)
                return;
            folder = made;
            ::chmod(made, 0755);
            const std::filesystem::path to = folder / "quenzcalib-cli";
            std::filesystem::copy_file(QUENZ_CLI_EXECUTABLE, to);
            ::chmod(to.c_str(), 0755);
            path = to.string();
        }
        ~Copy()
        {
            std::error_code ignored;
            if (!folder.empty() && ::getpid() == maker)
                std::filesystem::remove_all(folder, ignored);
        }
    };
    // Built on the first call and reused by later ones, including those in children forked
    // afterwards.
    static const Copy copy;
    return copy.path;
}

} // namespace quenz::testing

#pragma once

#include "CoreFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

namespace quenz::testing {

// The consuming program's account and group, an intruder in that group and
// a second member, made with useradd for the cases that need more accounts.
inline constexpr const char* kTestGroup = "quenztest-app";
inline constexpr const char* kTestOwner = "quenztest-owner";
inline constexpr const char* kTestIntruder = "quenztest-intruder";
inline constexpr const char* kTestMember = "quenztest-member";

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// uid 0 when there is no such account.
Account FindAccount(const char* name);

struct TestAccounts {
    Account owner;
    Account intruder;
    Account member;
    gid_t group = 0;
};

// The accounts for a case, made first if need be; why the case must be
// skipped instead, empty when they are there.
std::string FindTestAccounts(TestAccounts& accounts);

// A case as those accounts: skipped where they cannot be had. Its files go
// in a fresh folder every account may pass through.
class AccountsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // A folder of the case's folder, owned as given, with this mode.
    std::filesystem::path folder(const char* name, uid_t uid, gid_t gid, mode_t mode);
    // A file owned as given (the consuming program's account and group
    // unless told), with this mode.
    std::filesystem::path ownedFile(const std::filesystem::path& path, const std::string& bytes,
                                    mode_t mode);
    std::filesystem::path ownedFile(const std::filesystem::path& path, const std::string& bytes,
                                    mode_t mode, uid_t uid, gid_t gid);

    TemporaryFolder dir_;
    Account owner_;
    Account intruder_;
    Account member_;
    gid_t group_ = 0;
};

// The built command line copied where every account may run it: the build
// tree may sit in a folder closed to them (a fresh mktemp -d is 0700).
std::string CliForAccounts();

// Makes the accounts unless they exist. They stay for the next run: ctest
// runs each case in a process of its own, in parallel, and one must not
// remove them under another.
void MakeTestAccounts();

// Runs body in a child process as the account, with the group as a
// supplementary group.
std::string As(const Account& who, gid_t group, const std::function<std::string()>& body);

} // namespace quenz::testing

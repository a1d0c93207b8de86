// A folder the consuming program's group shares, sticky, so that each
// account may remove only its own names there: what one member leaves at
// the copy's name never stops another member's save, and a save killed past
// it is rolled back by whoever saves next.
#include "CoreFiles.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "TestAccounts.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/FileSave.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
const std::string kPlanted = "x\n";

class StickyFolder : public testing::AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        if (IsSkipped())
            return;
        planter_ = {testing::NobodyUid(), testing::NobodyGid()};
        data_ = folder("data", owner_.uid, group_, 01775);
        path_ = ownedFile(data_ / "config.ini", kContent, 0664);
        copy_ = data_ / ".config.ini.quenz-backup";
    }

    // A third member's two bytes at the copy's name, which no save made.
    void plant()
    {
        ASSERT_EQ(As(planter_, group_, [&] { return WriteFileBytes(copy_, kPlanted).string(); }),
                  copy_.string());
    }

    // Saves x0 as the account (root: in this process); "1" or "0" for saved,
    // then each message.
    std::string saveAs(const Account* who, const std::string& value, UpdateOptions options = {})
    {
        const auto save = [&] {
            RecordingSink sink;
            const KeyValue pair{"x0", value};
            try {
                const bool saved = UpdateKeys(path_, std::span(&pair, 1), sink, options);
                return std::to_string(saved) + "|" + sink.joined();
            } catch (const PlatformError& error) {
                return "thrown|" + error.text();
            }
        };
        return who == nullptr ? save() : As(*who, group_, save);
    }

    Path ownCopy(const Account& who) const
    {
        return data_ / (".config.ini.quenz-backup-" + std::to_string(who.uid));
    }

    std::string goneBy() const
    {
        return Format(kForeignCopyNotice, {copy_.string(), kCopyOfAnotherAccount});
    }

    // A member has no lease: in place, and told what it could not see.
    std::string savedByMember() const
    {
        return "1|" + goneBy() + "|" + std::string(kUnseenOpenersNotice);
    }

    static struct stat Status(const Path& path)
    {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status;
    }

    Account planter_;
    Path data_;
    Path path_;
    Path copy_;
};

std::string WithX0(const std::string& value)
{
    return "x0=" + value + "\r\ny0=300\r\n";
}

// Saves by the member, one after another: none is stopped by what it may not
// remove, each says once what it went past, and the planted file stays as
// it was.
TEST_F(StickyFolder, ForeignFileAtTheCopysNameIsGonePast)
{
    plant();
    const struct stat planted = Status(copy_);
    // What makes it stick: the member may not remove it.
    EXPECT_EQ(As(intruder_, group_,
                 [&] { return std::to_string(::unlink(copy_.c_str()) == 0 ? 0 : errno); }),
              std::to_string(EPERM));

    for (const std::string value : {"412", "4123"}) {
        EXPECT_EQ(saveAs(&intruder_, value), savedByMember());
        EXPECT_EQ(ReadFileBytes(path_), WithX0(value));
    }

    EXPECT_EQ(ReadFileBytes(copy_), kPlanted);
    EXPECT_EQ(Status(copy_).st_ino, planted.st_ino);
    EXPECT_EQ(Status(copy_).st_uid, planter_.uid);
    EXPECT_EQ(testing::FolderNames(data_), (Names{".config.ini.quenz-backup", "config.ini"}));
}

struct NextSaver {
    const char* name;
    bool root;   // else an account of the group
    bool member; // the second member, who saves in place, else the file's owner
};

class KilledPastAForeignFile : public StickyFolder,
                               public ::testing::WithParamInterface<NextSaver> {};

// The member's save is killed with its copy under the member's own name; the
// next save, by whoever, finds it there and puts the old bytes back. One that
// may not remove another account's copy empties it, and the member's own
// next save removes it.
TEST_P(KilledPastAForeignFile, IsRolledBackByTheNextSave)
{
    const NextSaver& next = GetParam();
    plant();
    UpdateOptions dying;
    dying.seams.afterFirstWrite = [](const FileReservation&) { ::raise(SIGKILL); };
    ASSERT_EQ(saveAs(&intruder_, "412", dying), "child died");
    ASSERT_TRUE(std::filesystem::exists(ownCopy(intruder_)));
    ASSERT_NE(ReadFileBytes(path_), kContent);

    const Account* saver = next.root ? nullptr : next.member ? &member_ : &owner_;
    EXPECT_EQ(saveAs(saver, "7"), "1|" + std::string(kRolledBackNotice) + "|" + goneBy() +
                                      (next.member ? "|" + std::string(kUnseenOpenersNotice) : ""));

    EXPECT_EQ(ReadFileBytes(path_), WithX0("7"));
    EXPECT_EQ(ReadFileBytes(copy_), kPlanted);
    if (next.member) {
        EXPECT_EQ(ReadFileBytes(ownCopy(intruder_)), "");
        EXPECT_FALSE(std::filesystem::exists(ownCopy(member_)));
    } else {
        EXPECT_FALSE(std::filesystem::exists(ownCopy(intruder_)));
    }
    EXPECT_EQ(saveAs(&intruder_, "8"), savedByMember());
    EXPECT_EQ(ReadFileBytes(path_), WithX0("8"));
    EXPECT_EQ(testing::FolderNames(data_), (Names{".config.ini.quenz-backup", "config.ini"}));
}

const NextSaver kNextSavers[] = {
    {"ByRoot", true, false},
    {"ByTheFilesOwner", false, false},
    {"ByAnotherMember", false, true},
};

INSTANTIATE_TEST_SUITE_P(Config, KilledPastAForeignFile, ::testing::ValuesIn(kNextSavers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

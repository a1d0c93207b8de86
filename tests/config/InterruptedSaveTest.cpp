// On every system: a save killed in the middle of rewriting a file in place
// (here a hard-linked one) is rolled back by the next start, which says so.
#include "CoreFiles.h"
#include "TestProgram.h"
#include "config/ConfigFile.h"
#include "platform/SaveTexts.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quenz {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;

TEST(InterruptedSave, KilledInPlaceIsRolledBackAtTheNextStart)
{
    TemporaryFolder dir;
    const std::filesystem::path path = dir.path() / "config.ini";
    std::string before = "x0=1\r\ny0=300\r\n";
    while (before.size() < 512 * 1024)
        before += "filler=0123456789abcdef0123456789abcdef\r\n";
    WriteFileBytes(path, before);
    // A second name: the file can only be rewritten in place.
    std::filesystem::create_hard_link(path, dir.path() / "other.ini");
    const std::filesystem::path copy = dir.path() / ".config.ini.quenz-backup";

    // Paths without blanks here, so no quoting for the shell of either system.
    const std::string command =
        testing::TestProgramPath().string() + " --save-and-die " + path.string();
    [[maybe_unused]] const int status = std::system(command.c_str());

    ASSERT_TRUE(std::filesystem::exists(copy));
    ASSERT_NE(ReadFileBytes(path), before);
    EXPECT_EQ(RecoverInterruptedSave(path), Names{std::string(kRolledBackNotice)});
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(ReadFileBytes(dir.path() / "other.ini"), before);
    EXPECT_EQ(testing::FolderNames(dir.path()), (Names{"config.ini", "other.ini"}));
    EXPECT_EQ(RecoverInterruptedSave(path), Names{});
}

} // namespace
} // namespace quenz

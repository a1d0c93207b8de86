// Which files count as missing or in use, and that nothing is touched then.
#include "CoreFiles.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::HoldingChild;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;
using Path = std::filesystem::path;

// CRLF line ends on purpose: a save that rewrote them would fail the byte comparisons below.
const std::string kContent = "x0=400\r\ny0=300\r\n";

// Puts something at <dir>/config.ini (or elsewhere) and returns the path to
// save to; a child it starts stays alive for the test.
using Setup = std::function<Path(const Path& dir, std::unique_ptr<HoldingChild>& child)>;

struct AvailabilityCase {
    const char* name;
    Setup setup;
    // Drives both expectations: FileMissingOrLocked must equal it and UpdateKey must return its
    // opposite.
    bool unavailable;
};

// Lets a failing case print as its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const AvailabilityCase& c)
{
    return out << c.name;
}

Path GoodFile(const Path& dir)
{
    return WriteFileBytes(dir / "config.ini", kContent);
}

// A second process doing something to a good file and keeping at it.
Setup HeldBy(std::function<bool(const char* path)> action)
{
    // Takes action by value, since the returned Setup sits in the case table long after HeldBy has
    // returned.
    return [action](const Path& dir, std::unique_ptr<HoldingChild>& child) {
        const Path path = GoodFile(dir);
        child = std::make_unique<HoldingChild>([&] { return action(path.c_str()); });
        // An empty path would itself count as unavailable, so the test asserts ready() before
        // using it; otherwise a failed child would pass as a held file.
        return child->ready() ? path : Path();
    };
}

const AvailabilityCase kAvailabilityCases[] = {
    {"GoodFile", [](const Path& dir, auto&) { return GoodFile(dir); }, false},
    {"Missing", [](const Path& dir, auto&) { return dir / "config.ini"; }, true},
    {"NoDataFolder", [](const Path& dir, auto&) { return dir / "data" / "config.ini"; }, true},
    {"EmptyPath", [](const Path&, auto&) { return Path(); }, true},
    {"Folder",
     [](const Path& dir, auto&) {
         std::filesystem::create_directory(dir / "config.ini");
         return dir / "config.ini";
     },
     true},
    {"DanglingLink",
     [](const Path& dir, auto&) {
         std::filesystem::create_symlink(dir / "gone.ini", dir / "config.ini");
         return dir / "config.ini";
     },
     true},
    {"LoopOfFolderLinks",
     [](const Path& dir, auto&) {
         std::filesystem::create_symlink("data", dir / "data");
         return dir / "data" / "config.ini";
     },
     true},
    {"Fifo",
     [](const Path& dir, auto&) {
         const Path path = dir / "config.ini";
         ::mkfifo(path.c_str(), 0666);
         return path;
     },
     true},
    {"Mode444",
     [](const Path& dir, auto&) {
         const Path path = GoodFile(dir);
         ::chmod(path.c_str(), 0444);
         return path;
     },
     true},
    {"HeldOpenForReading", HeldBy([](const char* path) { return ::open(path, O_RDONLY) >= 0; }),
     true},
    {"HeldOpenForWriting", HeldBy([](const char* path) { return ::open(path, O_WRONLY) >= 0; }),
     true},
    {"MemoryMappedThenClosed", HeldBy([](const char* path) {
         const int fd = ::open(path, O_RDONLY);
         const bool mapped =
             fd >= 0 && ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
         ::close(fd);
         return mapped;
     }),
     true},
    {"LeasedByAnother", HeldBy([](const char* path) {
         ::signal(SIGIO, SIG_IGN);
         const int fd = ::open(path, O_RDONLY);
         return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
     }),
     true},
};

class Availability : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(Availability, UnavailableFilesAreReportedAndLeftAlone)
{
    const AvailabilityCase& c = GetParam();
    // Declared before child, so it is destroyed after it.
    TemporaryFolder dir;
    std::unique_ptr<HoldingChild> child;
    const Path path = c.setup(dir.path(), child);
    ASSERT_TRUE(!child || child->ready()) << "the second process could not set up";
    // Taken after setup, so whatever the case itself created is part of the baseline.
    const Names entriesBefore = FolderNames(dir.path());
    std::error_code ignored;
    // Follows links and gives false for a missing path, folder, FIFO or dangling link; only
    // Mode444 and the held files have their bytes compared later.
    const bool regular = std::filesystem::is_regular_file(path, ignored);
    RecordingSink sink;

    EXPECT_EQ(FileMissingOrLocked(path), c.unavailable);
    EXPECT_EQ(UpdateKey(path, "x0", "412", sink), !c.unavailable);

    if (c.unavailable) {
        // Exactly one message, and it names config.ini even when the path is empty.
        EXPECT_EQ(sink.messages, Names{"配置文件config.ini不存在或者正在被使用"});
        // Compares names only, which catches a temporary file or copy left behind.
        EXPECT_EQ(FolderNames(dir.path()), entriesBefore);
        if (regular) {
            EXPECT_EQ(ReadFileBytes(path), kContent);
        }
    } else {
        EXPECT_EQ(sink.messages, Names{});
        EXPECT_EQ(ReadFileBytes(path), "x0=412\r\ny0=300\r\n");
    }
    // The test itself keeps nothing: a second look gives the same answer.
    EXPECT_EQ(FileMissingOrLocked(path), c.unavailable);
}

// The case names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Config, Availability, ::testing::ValuesIn(kAvailabilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigLink, LinkSurvivesAndItsTargetChanges)
{
    TemporaryFolder dir;
    std::filesystem::create_directory(dir.path() / "real");
    const Path target = WriteFileBytes(dir.path() / "real" / "config.ini", kContent);
    const Path link = dir.path() / "config.ini";
    // A relative target resolves against the link's own folder, not the working directory.
    std::filesystem::create_symlink("real/config.ini", link);
    RecordingSink sink;

    ASSERT_TRUE(UpdateKey(link, "y0", "1", sink));

    // Looks at the link itself: renaming a new file over this path would have replaced it with a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::canonical(link), std::filesystem::canonical(target));
    EXPECT_EQ(ReadFileBytes(target), "x0=400\r\ny0=1\r\n");
    EXPECT_EQ(FolderNames(dir.path() / "real"), Names{"config.ini"});
}

// The kernel's own limit on links followed in one path, folder links
// included: the file at the end of 40 is saved, of 41 not, as open() has it.
TEST(ConfigLink, FolderLinksFollowTheKernelsLimit)
{
    for (const int links : {40, 41}) {
        TemporaryFolder dir;
        const Path file = WriteFileBytes(dir.path() / "config.ini", kContent);
        for (int i = 1; i < links; ++i)
            std::filesystem::create_symlink("l" + std::to_string(i + 1),
                                            dir.path() / ("l" + std::to_string(i)));
        std::filesystem::create_symlink(".", dir.path() / ("l" + std::to_string(links)));
        const Path path = dir.path() / "l1" / "config.ini";
        const int kernelFd = ::open(path.c_str(), O_RDONLY);
        if (kernelFd >= 0)
            ::close(kernelFd);
        RecordingSink sink;

        EXPECT_EQ(UpdateKey(path, "x0", "412", sink), links <= 40) << links;

        EXPECT_EQ(kernelFd >= 0, links <= 40) << links;
        EXPECT_EQ(ReadFileBytes(file), links <= 40 ? "x0=412\r\ny0=300\r\n" : kContent) << links;
    }
}

} // namespace
} // namespace quenz

// The saved-values reader looks at the file's beginning only, so a huge,
// sparse or growing file costs it no more than a real one.
#include "CoreFiles.h"
#include "config/SavedValues.h"
#include "platform/QuietRead.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace quenz {
namespace {

using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Path = std::filesystem::path;

struct BoundedCase {
    const char* name;
    std::uintmax_t size; // the file's size once the keys are written
    std::size_t keysAt;  // where the keys begin
    bool found;
    bool cut;
};

// What this process has read through read() and its kin so far: the kernel
// counts it, whatever the machine's speed.
std::uintmax_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uintmax_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

class BoundedRead : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(BoundedRead, ReadsTheBeginningOnly)
{
    const BoundedCase& c = GetParam();
    TemporaryFolder dir;
    const std::string keys = "x0=412\r\ny0=288\r\naivalue=0.9\r\n";
    // Comment lines of 64 bytes up to the keys, as a commented file has.
    std::string filler;
    while (filler.size() + 64 <= c.keysAt)
        filler += "; " + std::string(61, 'c') + '\n';
    if (filler.size() < c.keysAt)
        filler += std::string(c.keysAt - filler.size() - 1, ';') + '\n';
    const Path path = WriteFileBytes(dir.path() / "config.ini", filler + keys);
    std::filesystem::resize_file(path, c.size); // the rest a hole: no disk used

    const std::uintmax_t before = BytesReadSoFar();
    const SavedValues saved = ReadSavedValues(path);
    const std::uintmax_t read = BytesReadSoFar() - before;

    EXPECT_EQ(saved.state, ReadState::Read);
    EXPECT_EQ(saved.cut, c.cut);
    EXPECT_EQ(saved.x0.has_value(), c.found);
    EXPECT_EQ(saved.aivalue.has_value(), c.found);
    if (c.found) {
        EXPECT_EQ(*saved.aivalue, "0.9");
    }
    // The beginning only: the limit and a small first look at most, never the
    // whole file; and at least what it took to find the keys or to give up.
    EXPECT_LT(read, kQuietReadLimit + std::uintmax_t{1024 * 1024});
    EXPECT_GE(read, c.found ? c.keysAt + keys.size() : kQuietReadLimit);
}

constexpr std::uintmax_t kMiB = 1024 * 1024;

const BoundedCase kBoundedCases[] = {
    {"SmallFile", 64, 0, true, false},
    {"KeysOnTopOfOneGiB", 1024 * kMiB, 0, true, true},
    {"KeysBeyondTheLimit", 1024 * kMiB, 5 * kMiB, false, true},
    // A key line the limit cuts through is not taken half.
    {"KeysAcrossTheLimit", 8 * kMiB, kQuietReadLimit - 4, false, true},
    // Keys past the first small look are found by the whole read.
    {"KeysPastTheFirstLook", 1024 * kMiB, kMiB, true, true},
    {"KeysAcrossTheFirstLook", 8 * kMiB, 64 * 1024 - 4, true, true},
    // The keys are its last bytes: read whole, nothing cut.
    {"ExactlyTheLimit", kQuietReadLimit, kQuietReadLimit - 29, true, false},
};

INSTANTIATE_TEST_SUITE_P(Config, BoundedRead, ::testing::ValuesIn(kBoundedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

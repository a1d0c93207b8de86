// Every save of a set of files stopped at each of its file operations in
// turn, as a kill and as a power cut, then recovered by the next process:
// the file holds the old bytes or the new ones and no copy is left, or the
// copy is kept beside it and the user is told; never a mix told as done.
// Recovery itself is stopped at each of its operations too.
#include "SimulatedFiles.h"
#include "config/UpdateOptions.h"
#include "config/save/Save.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace quenz {
namespace {

using testing::SimulatedDisk;
using testing::SimulatedTarget;
using testing::Survives;
using Strategy = SimulatedTarget::Strategy;

std::string Utf16(std::string_view ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Filler(std::size_t size, std::string_view end)
{
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += "setting" + std::to_string(i) + "=" + std::to_string(i * 7919) + std::string(end);
    return out;
}

struct Sample {
    const char* name;
    std::string bytes;
    std::size_t bufferSize = 0; // 0: the save's own
};

std::vector<Sample> Samples()
{
    return {
        {"1 KB, CR LF, keys first", "x0=400\r\ny0=300\r\n" + Filler(1000, "\r\n")},
        // Past the save's 64 KB pieces; a small read buffer makes it find
        // the line-end edits again in a second pass.
        {"150 KB, LF, keys in the middle and last",
         Filler(75000, "\n") + "x0=400\n" + Filler(75000, "\n") + "y0=300", 16 * 1024},
        {"mixed ends, keys last", Filler(3000, "\r") + Filler(3000, "\n") + "x0=1\r\ny0=2\n"},
        {"UTF-8 with a mark",
         "\xEF\xBB\xBF名称=测试\r\nx0=400\r\n" + Filler(2000, "\r\n") + "y0=3"},
        {"UTF-16", Utf16("a=1\r\nx0=400\r\ny0=300\r\n" + Filler(3000, "\r\n"))},
    };
}

const std::vector<KeyValue> kPairs = {{"x0", "7"}, {"y0", "8"}};
const char* kFile = "config.ini";

struct Outcome {
    std::vector<std::string> notices;
    bool failed = false;
};

// One process: recovery, then the save.
Outcome Save(SimulatedDisk& disk, Strategy strategy, const Sample& sample)
{
    Outcome outcome;
    SimulatedTarget target(disk, strategy);
    UpdateOptions options;
    options.bufferSize = sample.bufferSize;
    try {
        outcome.notices = RollBackInterruptedSave(target);
        UpdateReport report;
        if (WriteKeys(target, kPairs, options, report))
            outcome.failed = true;
        outcome.notices.insert(outcome.notices.end(), report.notices.begin(), report.notices.end());
    } catch (const PlatformError&) {
        outcome.failed = true;
    }
    return outcome;
}

std::vector<std::string> Recover(SimulatedDisk& disk, Strategy strategy)
{
    SimulatedTarget target(disk, strategy);
    try {
        return RollBackInterruptedSave(target);
    } catch (const PlatformError& error) {
        return {"failed: " + error.text()};
    }
}

// The copies of ours in either place, under any of their names.
std::vector<std::string> Copies(const SimulatedDisk& disk)
{
    std::vector<std::string> copies;
    for (int folder : {0, 1}) {
        for (const std::string& name : disk.names(folder)) {
            if (name.find(".quenz-backup") != std::string::npos && !disk.foreignAt(folder, name))
                copies.push_back(name);
        }
    }
    return copies;
}

const std::string kPlanted = ".config.ini.quenz-backup";
const std::string kPlantedBytes = "x\n";

// Whether a notice of that text was given: its words around the %1, %2.
bool Told(const std::vector<std::string>& notices, std::string_view text)
{
    for (const std::string& notice : notices) {
        bool all = true;
        std::string_view rest = text;
        while (all && !rest.empty()) {
            const std::size_t mark = rest.find('%');
            const std::string_view words = rest.substr(0, mark);
            all = notice.find(words) != std::string::npos;
            rest = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 2);
        }
        if (all)
            return true;
    }
    return false;
}

// What may be found once a stopped save and the next start are over.
void ExpectOldOrNewOrKept(const SimulatedDisk& disk, const std::string& before,
                          const std::string& after, const std::vector<std::string>& notices,
                          const std::string& where)
{
    std::string told;
    for (const std::string& notice : notices)
        told += "\n  told: " + notice;
    SCOPED_TRACE(where + told);
    const std::optional<std::string> file = disk.bytesAt(0, kFile);
    ASSERT_TRUE(file) << "the file is gone";
    for (const std::string& notice : notices)
        ASSERT_FALSE(notice.starts_with("failed: ")) << notice;
    if (Told(notices, kRolledBackNotice)) {
        EXPECT_EQ(*file, before) << "told rolled back, but not the old bytes";
    }
    const bool kept = Told(notices, kChangedSinceNotice) || Told(notices, kCopyLeftNotice);
    if (!Copies(disk).empty()) {
        EXPECT_TRUE(kept) << "a copy stays and nobody is told";
    } else {
        EXPECT_FALSE(kept) << "told of a copy that is not there";
        EXPECT_TRUE(*file == before || *file == after) << "neither old nor new, and no copy";
    }
    if (*file != before && *file != after) {
        ASSERT_FALSE(Copies(disk).empty());
        const std::string name = Copies(disk).front();
        const std::optional<std::string> copy = disk.bytesAt(name.starts_with(".") ? 0 : 1, name);
        EXPECT_TRUE(copy && copy->starts_with(before)) << "a mixed file, and no old bytes kept";
    }
}

struct Case {
    Strategy strategy;
    const char* name;
    const char* id;
};

class CrashTest : public ::testing::TestWithParam<Case> {};

TEST_P(CrashTest, EveryStopLeavesOldOrNewOrBothTold)
{
    const Strategy strategy = GetParam().strategy;
    const bool planted = strategy == Strategy::InPlacePastForeign;
    const bool inPlace =
        strategy == Strategy::InPlace || strategy == Strategy::InPlaceInStateFolder || planted;
    const std::vector<std::string> names =
        planted ? std::vector<std::string>{kPlanted, kFile} : std::vector<std::string>{kFile};
    std::size_t savePoints = 0;
    std::size_t recoveryPoints = 0;
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        auto fresh = [&](SimulatedDisk& disk) {
            if (planted)
                disk.inode(disk.makeFile(0, kPlanted, kPlantedBytes)).foreignOwner = true;
            return disk.makeFile(0, kFile, sample.bytes);
        };
        SimulatedDisk whole;
        fresh(whole);
        whole.stopAt(std::nullopt);
        const Outcome saved = Save(whole, strategy, sample);
        ASSERT_FALSE(saved.failed);
        // Told once what it went past.
        const std::string past =
            Format(kForeignCopyNotice,
                   {ShownPath(std::filesystem::path("/data") / kPlanted), kCopyOfAnotherAccount});
        EXPECT_EQ(saved.notices,
                  planted ? std::vector<std::string>{past} : std::vector<std::string>{});
        const std::size_t calls = whole.calls();
        const std::string after = *whole.bytesAt(0, kFile);
        ASSERT_NE(after, sample.bytes);
        ASSERT_TRUE(Copies(whole).empty());
        savePoints += calls;

        for (std::size_t stop = 1; stop <= calls; ++stop) {
            for (const bool torn : {false, true}) {
                for (const Survives survives :
                     {Survives::Everything, Survives::Synced, Survives::FilePagesOnly}) {
                    SimulatedDisk disk;
                    const int file = fresh(disk);
                    disk.stopAt(stop, torn);
                    Save(disk, strategy, sample);
                    ASSERT_TRUE(disk.dead());
                    disk.restart(survives, file);
                    const std::vector<std::string> notices = Recover(disk, strategy);
                    const std::string where = "stopped at call " + std::to_string(stop) +
                                              (torn ? ", torn" : "") + ", survives " +
                                              std::to_string(int(survives));
                    ExpectOldOrNewOrKept(disk, sample.bytes, after, notices, where);
                    if (planted) {
                        EXPECT_EQ(disk.bytesAt(0, kPlanted), kPlantedBytes) << where;
                    }
                    if (::testing::Test::HasFailure())
                        return;
                    // Once told and cleaned up, the next save just works.
                    if (Copies(disk).empty()) {
                        EXPECT_FALSE(disk.inode(file).mark) << where;
                        disk.stopAt(std::nullopt);
                        EXPECT_FALSE(Save(disk, strategy, sample).failed) << where;
                        EXPECT_EQ(disk.bytesAt(0, kFile), after) << where;
                        EXPECT_EQ(disk.names(0), names) << where;
                    }
                }
            }
            // A hot copy: recovery killed at each of its own calls, then again.
            if (!inPlace)
                continue;
            SimulatedDisk probe;
            fresh(probe);
            probe.stopAt(stop);
            Save(probe, strategy, sample);
            probe.restart(Survives::Everything, 0);
            if (Copies(probe).empty())
                continue;
            probe.stopAt(std::nullopt);
            Recover(probe, strategy);
            const std::size_t recoveryCalls = probe.calls();
            recoveryPoints += recoveryCalls;
            for (std::size_t again = 1; again <= recoveryCalls; ++again) {
                SimulatedDisk disk;
                const int file = fresh(disk);
                disk.stopAt(stop);
                Save(disk, strategy, sample);
                disk.restart(Survives::Everything, file);
                disk.stopAt(again, true);
                Recover(disk, strategy);
                disk.restart(Survives::Everything, file);
                ExpectOldOrNewOrKept(disk, sample.bytes, after, Recover(disk, strategy),
                                     "save stopped at call " + std::to_string(stop) +
                                         ", recovery at " + std::to_string(again));
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    std::printf("stop points, %s: %zu in saves, %zu in recoveries of a hot copy\n", GetParam().name,
                savePoints, recoveryPoints);
}

const Case kCases[] = {
    {Strategy::Replace, "replace", "Replace"},
    {Strategy::ReplaceNoUnnamed, "replace through a temporary name", "ReplaceThroughTemporaryName"},
    {Strategy::InPlace, "in place", "InPlace"},
    {Strategy::InPlaceInStateFolder, "in place, copy in the state folder",
     "InPlaceCopyInStateFolder"},
    {Strategy::InPlacePastForeign, "in place, past a foreign file at the copy's name",
     "InPlacePastAForeignFile"},
};

INSTANTIATE_TEST_SUITE_P(Save, CrashTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.id); });

// A save killed with its copy in the saver's state folder, at each of its
// calls: while the file is marked, another account's save never goes on
// over it, and the saver's own next start clears the mark.
TEST(MarkedCopy, StopsEveryOtherAccountUntilTheSaverRecovers)
{
    const Sample sample = Samples().front();
    bool sawMarked = false;
    for (std::size_t stop = 1;; ++stop) {
        SimulatedDisk disk;
        const int file = disk.makeFile(0, kFile, sample.bytes);
        disk.stopAt(stop);
        Save(disk, Strategy::InPlaceInStateFolder, sample);
        if (!disk.dead())
            break; // the whole save ran
        disk.restart(Survives::Synced, file);
        const std::string where = "stopped at call " + std::to_string(stop);
        if (disk.inode(file).mark) {
            sawMarked = true;
            const std::string left = *disk.bytesAt(0, kFile);
            SimulatedTarget other(disk, Strategy::InPlaceInStateFolder, "1001");
            EXPECT_TRUE(RollBackInterruptedSave(other).empty()) << where;
            // Named whether or not it is still there: only the saver can look.
            const std::string& mark = *disk.inode(file).mark;
            EXPECT_EQ(mark.substr(0, mark.find('\n')), SimulatedTarget::kSaver) << where;
            const std::string shown =
                ShownPath(std::filesystem::path("/state-1000") / mark.substr(mark.find('\n') + 1));
            EXPECT_EQ(MarkedCopyRefusal(other), Format(kMarkedCopyReason, {"1000", shown}))
                << where;
            UpdateReport report;
            EXPECT_TRUE(WriteKeys(other, kPairs, UpdateOptions{}, report)) << where;
            EXPECT_EQ(report.reason, MarkedCopyRefusal(other)) << where;
            EXPECT_EQ(disk.bytesAt(0, kFile), left) << where;
            EXPECT_TRUE(RollBackDue(other)) << where;
        }
        // What it leaves of the file is the crash cases' to judge.
        Recover(disk, Strategy::InPlaceInStateFolder);
        EXPECT_FALSE(disk.inode(file).mark) << where;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(sawMarked) << "no stop came after the mark";
}

} // namespace
} // namespace quenz

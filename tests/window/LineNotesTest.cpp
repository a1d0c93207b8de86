// The saved-values line's notes: up after a refused save or a told notice,
// gone after a successful save or when what the file holds changes.
#include "window/LineNotes.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quenz {
namespace {

using Notes = std::vector<std::string>;

SavedValues Holding(const std::string& x0)
{
    return {ReadState::Read, x0, "288", "0.90", std::string()};
}

Notes Standing(LineNotes& notes, const SavedValues& saved)
{
    const auto standing = notes.standingBy(saved);
    return {standing.begin(), standing.end()};
}

// One save after a refusal with a reason was noted, and what the line then
// shows while the file holds the same, and after it changed.
struct SaveCase {
    const char* name;
    bool saved;
    UpdateReport report;
    Notes afterSave;
};

std::ostream& operator<<(std::ostream& out, const SaveCase& c)
{
    return out << c.name;
}

class LineNotesSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(LineNotesSaveTest, SaveOutcomeThenAChangeOfTheFile)
{
    const SaveCase& c = GetParam();
    LineNotes notes;
    notes.noteSaveOutcome(false, {"文件正被其他程序使用：vi（进程 4711）", {}});
    EXPECT_EQ(Standing(notes, Holding("412")),
              Notes{"未保存：文件正被其他程序使用：vi（进程 4711）"});
    EXPECT_EQ(Standing(notes, Holding("412")),
              Notes{"未保存：文件正被其他程序使用：vi（进程 4711）"});

    notes.noteSaveOutcome(c.saved, c.report);
    EXPECT_EQ(Standing(notes, Holding("412")), c.afterSave);
    EXPECT_EQ(Standing(notes, Holding("412")), c.afterSave); // the same file: they stay
    EXPECT_EQ(Standing(notes, Holding("413")), Notes{});     // what it holds changed
    EXPECT_EQ(Standing(notes, Holding("412")), Notes{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineNotesSaveTest,
    ::testing::Values(SaveCase{"SavedClearsThem", true, {}, {}},
                      SaveCase{"SavedKeepsOnlyItsNotices",
                               true,
                               {"", {"上次保存被中断，已恢复保存前的内容"}},
                               {"上次保存被中断，已恢复保存前的内容"}},
                      SaveCase{
                          "RefusedForAnotherReason", false, {"文件只读", {}}, {"未保存：文件只读"}},
                      SaveCase{"RefusedWithNoticeAndReason",
                               false,
                               {"文件只读", {"上次保存被中断，已恢复保存前的内容"}},
                               {"上次保存被中断，已恢复保存前的内容", "未保存：文件只读"}},
                      // A value refused before the file was touched, or a key missing.
                      SaveCase{"RefusedWithoutReasonLeavesThemUp",
                               false,
                               {},
                               {"未保存：文件正被其他程序使用：vi（进程 4711）"}}),
    [](const auto& info) { return info.param.name; });

// Notes told at start-up stand by the values first read after them, and a
// file that goes missing takes them away too; clear() drops them at once.
TEST(LineNotes, StandByTheValuesFirstReadAfterThem)
{
    LineNotes notes;
    EXPECT_EQ(Standing(notes, Holding("412")), Notes{});
    notes.note({"上次保存被中断，已恢复保存前的内容"});
    EXPECT_EQ(Standing(notes, Holding("1")), Notes{"上次保存被中断，已恢复保存前的内容"});
    EXPECT_EQ(Standing(notes, Holding("1")), Notes{"上次保存被中断，已恢复保存前的内容"});
    EXPECT_EQ(Standing(notes, SavedValues{}), Notes{});

    notes.note({"a", "b"});
    EXPECT_EQ(Standing(notes, SavedValues{}), (Notes{"a", "b"}));
    notes.clear();
    EXPECT_EQ(Standing(notes, SavedValues{}), Notes{});
}

// A rollback found at start-up is told once in a box, a notice a line, and
// stays on the line; finding nothing leaves the notes up as they were.
TEST(LineNotes, RecoveryIsOneBoxTextAndStaysOnTheLine)
{
    LineNotes notes;
    notes.note({"未保存：文件不存在"});
    EXPECT_EQ(notes.noteRecovery({}), "");
    EXPECT_EQ(Standing(notes, Holding("1")), Notes{"未保存：文件不存在"});

    EXPECT_EQ(notes.noteRecovery({"上次保存被中断，已恢复保存前的内容", "b"}),
              "上次保存被中断，已恢复保存前的内容\nb");
    EXPECT_EQ(Standing(notes, Holding("1")), (Notes{"上次保存被中断，已恢复保存前的内容", "b"}));
}

} // namespace
} // namespace quenz

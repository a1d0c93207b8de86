// The saved-values line's notes: up after a refused save or a told notice,
// gone after a successful save or when what the file holds changes.
#include "window/LineNotes.h"

#include "window/SavedValuesText.h"

#include <functional>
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

// A threshold saved with another decimal symbol than the value it replaced:
// the line says so, naming the locale, after what the save told on its way.
struct SymbolCase {
    const char* name;
    bool saved;
    UpdateReport report;
    const char* written; // the aivalue the save wrote
    const char* locale;
    std::string line; // the saved-values line after the save
};

std::ostream& operator<<(std::ostream& out, const SymbolCase& c)
{
    return out << c.name;
}

// How the line learns the file no longer holds a killed save's half.
struct HalfCase {
    const char* name;
    std::function<void(LineNotes&)> end;
};

std::ostream& operator<<(std::ostream& out, const HalfCase& c)
{
    return out << c.name;
}

class LineNotesSymbolTest : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(LineNotesSymbolTest, LineAfterAThresholdSave)
{
    const SymbolCase& c = GetParam();
    LineNotes notes;
    const SaveCheck check{{}, {KeyValue{"aivalue", c.written}}, "返回阈值已保存!"};
    notes.noteSaveOutcome(c.saved, c.report, check, c.locale);
    const SavedValues after{ReadState::Read, "412", "288", c.written, std::string()};
    EXPECT_EQ(SavedValuesText(after, notes.standingBy(after)), c.line);
}

const std::string kRolledBack = "上次保存被中断，已恢复保存前的内容";

UpdateReport Before(const char* aivalue, std::vector<std::string> notices = {})
{
    UpdateReport report;
    report.notices = std::move(notices);
    report.changed = true;
    report.previous = {{"x0", "412"}, {"aivalue", aivalue}};
    return report;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineNotesSymbolTest,
    ::testing::Values(
        SymbolCase{"CommaOverPoint", true, Before("0.95"), "0,90", "de_DE.UTF-8",
                   "注意：按区域设置 de_DE.UTF-8 用小数点“,”保存，文件原来用“.”"
                   "　已保存：中心点 412,288　阈值 0,90"},
        SymbolCase{"PointOverComma", true, Before("0,95"), "0.90", "C.UTF-8",
                   "注意：按区域设置 C.UTF-8 用小数点“.”保存，文件原来用“,”"
                   "　已保存：中心点 412,288　阈值 0.90"},
        SymbolCase{"WindowsLocaleName", true, Before(".5"), "0,50", "de-DE",
                   "注意：按区域设置 de-DE 用小数点“,”保存，文件原来用“.”"
                   "　已保存：中心点 412,288　阈值 0,50"},
        SymbolCase{"SymbolOfMoreThanOneByte", true, Before("0.95"), "0\u066B90", "ar_EG.UTF-8",
                   "注意：按区域设置 ar_EG.UTF-8 用小数点“\u066B”保存，文件原来用“.”"
                   "　已保存：中心点 412,288　阈值 0\u066B90"},
        SymbolCase{"AfterTheSavesNotices", true, Before("0.95", {kRolledBack}), "0,90",
                   "de_DE.UTF-8",
                   kRolledBack + "　注意：按区域设置 de_DE.UTF-8 用小数点“,”保存，文件原来用“.”"
                                 "　已保存：中心点 412,288　阈值 0,90"},
        SymbolCase{"SameSymbol", true, Before("0.95"), "0.90", "C.UTF-8",
                   "已保存：中心点 412,288　阈值 0.90"},
        SymbolCase{"OldValueWithoutSymbol", true, Before("1"), "0,90", "de_DE.UTF-8",
                   "已保存：中心点 412,288　阈值 0,90"},
        SymbolCase{"OldValueNotReported", true, UpdateReport{}, "0,90", "de_DE.UTF-8",
                   "已保存：中心点 412,288　阈值 0,90"},
        // Nothing was written: nothing to say of its symbol.
        SymbolCase{"Refused", false,
                   [] {
                       UpdateReport report = Before("0.95");
                       report.reason = "文件只读";
                       return report;
                   }(),
                   "0,90", "de_DE.UTF-8", "未保存：文件只读　已保存：中心点 412,288　阈值 0,90"}),
    [](const auto& info) { return info.param.name; });

class KilledSavesHalf : public ::testing::TestWithParam<HalfCase> {};

// A rollback due but not done is told in the box and marks the values the
// line reads, through a refused save too, until the file holds other values
// or a save went through (which rolled it back first).
TEST_P(KilledSavesHalf, IsSaidUntilTheFileHoldsOthers)
{
    LineNotes notes;
    const std::string why = "文件只读：没有写入它的权限";
    EXPECT_EQ(notes.noteRecovery({}, why),
              "文件里的值是上次中断的保存留下的，尚未能恢复保存前的内容：" + why);
    EXPECT_EQ(Standing(notes, Holding("123")), Notes{});
    EXPECT_EQ(notes.interruptedSave(), why);
    notes.noteSaveOutcome(false, {"文件只读", {}});
    EXPECT_EQ(Standing(notes, Holding("123")), Notes{"未保存：文件只读"});
    EXPECT_EQ(notes.interruptedSave(), why);

    GetParam().end(notes);
    EXPECT_EQ(notes.interruptedSave(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, KilledSavesHalf,
    ::testing::Values(
        HalfCase{"FileChanged", [](LineNotes& notes) { notes.standingBy(Holding("799")); }},
        HalfCase{"SaveWentThrough", [](LineNotes& notes) { notes.noteSaveOutcome(true, {}); }},
        HalfCase{"OtherFile", [](LineNotes& notes) { notes.clear(); }}),
    [](const auto& info) { return info.param.name; });

// With notices of its own, the box says both, the notices first.
TEST(LineNotes, KilledSavesHalfFollowsTheNotices)
{
    LineNotes notes;
    EXPECT_EQ(
        notes.noteRecovery({"a"}, "文件所在的文件系统只读"),
        "a\n文件里的值是上次中断的保存留下的，尚未能恢复保存前的内容：文件所在的文件系统只读");
    EXPECT_EQ(Standing(notes, Holding("1")), Notes{"a"});
    EXPECT_EQ(notes.interruptedSave(), "文件所在的文件系统只读");
}

} // namespace
} // namespace quenz

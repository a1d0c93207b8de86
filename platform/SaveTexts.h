#pragma once

#include <string_view>

namespace quenz {

// Why a save did not happen, shown after "配置文件config.ini不存在或者正在被使用"
// on the saved-values line and on standard error.
inline constexpr std::string_view kFileMissingReason = "文件不存在";
inline constexpr std::string_view kNotRegularReason = "这不是普通文件";
inline constexpr std::string_view kReadOnlyFileReason = "文件只读：没有写入它的权限";
inline constexpr std::string_view kReadOnlyFileSystemReason = "文件所在的文件系统只读";
inline constexpr std::string_view kFolderNotWritableReason = "没有写入文件所在文件夹的权限";
// Why the saved values cannot be shown: the account may not read the file.
inline constexpr std::string_view kNotReadableReason = "没有读取文件的权限";
inline constexpr std::string_view kHeldOpenReason = "文件正被其他程序使用";
// %1 the program's name, %2 its process id.
inline constexpr std::string_view kHeldOpenByReason = "文件正被其他程序使用：%1（进程 %2）";
inline constexpr std::string_view kBeingSavedReason = "文件正被另一个进程保存";
// A link at the path that the rule for shared folders does not follow; the
// saved-values reader gives it too.
inline constexpr std::string_view kLinkRefusedReason = "链接指向别处，未跟随";
// %1 the copy an in-place save would need the name of: one kept for the user.
inline constexpr std::string_view kCopyKeptReason =
    "上次中断的保存留下的副本还在：%1，处理它之后才能保存";
// An in-place save whose copy would go to the saver's state folder, where
// the file cannot carry a mark saying so: nobody else could find the copy.
inline constexpr std::string_view kCopyMarkRefusedReason =
    "无法在文件上记下副本的位置，其他账户将找不到它，所以未保存";
// %1 the account, %2 its copy: a killed save's, which this account may not reach.
inline constexpr std::string_view kMarkedCopyReason =
    "上次中断的保存由账户 %1 留下，副本在 %2，请该账户或 root 处理后再保存";

// Shown on the line after "Stream write error" when the volume or the
// account's quota had no room for what the save wrote.
inline constexpr std::string_view kDiskFullReason = "磁盘已满";

// What the user is told once, before the outcome of the save.
inline constexpr std::string_view kRolledBackNotice = "上次保存被中断，已恢复保存前的内容";
// %1 the copy, %2 the file.
inline constexpr std::string_view kChangedSinceNotice =
    "上次保存被中断，但文件在那之后又被改过，所以没有覆盖它：%1 是保存前的内容，%2 是现在的内容";
// %1 the copy: one the tool cannot judge (no journal, or no way to tell a
// live save from a killed one), left alone.
inline constexpr std::string_view kCopyLeftNotice =
    "%1 里是一次中断的保存之前的内容，未动它；不再需要时请删除";
// %1 why the rollback could not run yet (a reason above, or the error's):
// the values read are what a killed save half wrote, not the saved ones.
inline constexpr std::string_view kHalfWrittenNotice =
    "文件里的值是上次中断的保存留下的，尚未能恢复保存前的内容：%1";
// Before the platform's error text, when a rollback found at start-up failed.
inline constexpr std::string_view kCopyNotPutBackNotice = "上次保存被中断，未能恢复保存前的内容：";
// %1 the copy a mark on the file named, which is not there (or not ours).
inline constexpr std::string_view kStaleMarkNotice =
    "文件上记着一次中断的保存的副本 %1，但它已不在，已去掉该记号";
// What is at the copy's name instead of a copy a save of ours left.
inline constexpr std::string_view kCopyIsSymbolicLink =
    "这是一个符号链接，不是保存留下的副本，未跟随";
inline constexpr std::string_view kCopyIsNotRegular = "这不是普通文件，不是保存留下的副本";
inline constexpr std::string_view kCopyIsHardLink = "这是一个硬链接，不是保存留下的副本";
inline constexpr std::string_view kCopyOfAnotherAccount = "这是其他账户的文件，不是保存留下的副本";
// %1 the path of the copy's name, %2 what is there instead.
inline constexpr std::string_view kForeignCopyNotice = "%1：%2，未动它";
// %1 the copy, %2 the file: another program changed the file's length
// while a save wrote it.
inline constexpr std::string_view kChangedDuringSaveNotice =
    "保存时文件被其他程序改过，所以没有覆盖它：%1 是保存前的内容，%2 是现在的内容";
// After a save that could see only its own account's programs.
inline constexpr std::string_view kUnseenOpenersNotice =
    "保存时看不到其他账户的程序是否正打开此文件";

} // namespace quenz

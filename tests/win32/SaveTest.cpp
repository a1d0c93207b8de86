// The reservation and the system's file operations under the save engine
// (config/save/Save.h), on real files, with real processes where a save is
// killed or the file is held.
#include "config/save/Save.h"

#include "ChildProcess.h"
#include "CoreFiles.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "platform/ErrorTexts.h"
#include "platform/FileSave.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quenz {
namespace {

using testing::ChildOutcome;
using testing::FolderNames;
using testing::ReadFileBytes;
using testing::RunChild;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

TEST(Win32Reservation, AvailabilityOfEachKindOfPath)
{
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\n");
    EXPECT_EQ(FileReservation(file).availability(), Availability::Available);
    EXPECT_EQ(FileReservation(folder.path() / "none.ini").availability(), Availability::Missing);
    EXPECT_EQ(FileReservation(folder.path() / "no" / "none.ini").availability(),
              Availability::Missing);
    EXPECT_EQ(FileReservation(folder.path()).availability(), Availability::NotRegular);

    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileReservation(file).availability(), Availability::InUse);
    ::CloseHandle(held);

    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FileReservation(file).availability(), Availability::NotWritable);
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The old bytes as a save reads them: through the reservation.
std::string ReadReserved(FileReservation& reservation)
{
    std::string bytes;
    char buffer[4096];
    while (const std::size_t got = reservation.file().readAt(bytes.size(), buffer).value_or(0))
        bytes.append(buffer, got);
    return bytes;
}

// The file opened by another program between the read and the move: the
// save gives way and leaves the file as that program has it.
TEST(Win32Replacement, LostReservationLeavesTheFile)
{
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\n");
    WriteSeams seams;
    HANDLE other = INVALID_HANDLE_VALUE;
    seams.beforeCommit = [&](const FileReservation&) {
        other = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    FileReservation reservation(file, seams);
    ASSERT_TRUE(reservation.held());
    const std::string old = ReadReserved(reservation);
    {
        ReplacementFile out(reservation, old.size());
        EXPECT_FALSE(out.inPlace());
        out.write("x0=2\r\n");
        EXPECT_FALSE(out.commit());
    }
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ::CloseHandle(other);
    EXPECT_EQ(ReadFileBytes(file), "x0=1\r\n");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"config.ini"});
}

// A flush that fails leaves the old bytes and no temporary file.
TEST(Win32Replacement, FailedFlushKeepsTheOldBytes)
{
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\n");
    WriteSeams seams;
    seams.syncFile = [](void*) { return false; };
    FileReservation reservation(file, seams);
    const std::string old = ReadReserved(reservation);
    try {
        ReplacementFile out(reservation, old.size());
        out.write("x0=2\r\n");
        out.commit();
        ADD_FAILURE() << "committed";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), kStreamWriteErrorText);
    }
    EXPECT_EQ(ReadFileBytes(file), "x0=1\r\n");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"config.ini"});
}

// In place (a second link), a failed flush puts the old bytes back and
// drops the copy.
TEST(Win32Replacement, FailedFlushInPlaceRestores)
{
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\naivalue=0.95\r\n");
    ASSERT_TRUE(::CreateHardLinkW((folder.path() / "link.ini").c_str(), file.c_str(), nullptr));
    // The commit's flush fails; the one that makes the old bytes durable again does not.
    WriteSeams seams;
    bool failed = false;
    seams.syncFile = [&failed](void* handle) {
        if (failed)
            return ::FlushFileBuffers(handle) != 0;
        failed = true;
        return false;
    };
    try {
        // Taken for writing, the file is held until the reservation ends.
        FileReservation reservation(file, seams);
        ReplacementFile out(reservation, ReadReserved(reservation).size());
        EXPECT_TRUE(out.inPlace());
        out.write("x0=2\r\n");
        out.commit();
        ADD_FAILURE() << "committed";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.text(), kStreamWriteErrorText);
    }
    EXPECT_EQ(ReadFileBytes(file), "x0=1\r\naivalue=0.95\r\n");
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"config.ini", "link.ini"}));
}

// Something at the copy's name that is no copy of ours is told, never read
// or removed: the save goes past it, one in place with its copy under the
// account's own name, which it leaves free again.
struct ForeignCopyCase {
    const char* name;
    bool folder;  // else a second link to the copy a killed save left
    bool inPlace; // the file keeps its second link

    friend void PrintTo(const ForeignCopyCase& c, std::ostream* out) { *out << c.name; }
};

class Win32ForeignCopyTest : public ::testing::TestWithParam<ForeignCopyCase> {};

TEST_P(Win32ForeignCopyTest, IsToldAndLeftAlone)
{
    const ForeignCopyCase& c = GetParam();
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\ny0=300\r\n");
    const auto other = folder.path() / "other.ini";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), file.c_str(), nullptr));
    const auto copy = folder.path() / ".config.ini.quenz-backup";
    const auto kept = c.folder ? copy / "kept.ini" : folder.path() / "kept.ini";
    if (c.folder) {
        std::filesystem::create_directory(copy);
        WriteFileBytes(kept, "x0=1\r\n");
    } else {
        // Taken for ours, it would be put back.
        const ChildOutcome killed = RunChild(ExecutableFolder() / QUENZ_SAVE_AND_DIE_FROM_TESTS,
                                             {"--save-and-die", ShownPath(file)});
        ASSERT_EQ(killed.status, 9) << killed.err;
        ASSERT_TRUE(::CreateHardLinkW(kept.c_str(), copy.c_str(), nullptr));
    }
    const std::string keptBytes = ReadFileBytes(kept);
    if (!c.inPlace)
        std::filesystem::remove(other);
    const std::string reason(c.folder ? kCopyIsNotRegular : kCopyIsHardLink);

    testing::RecordingSink sink;
    UpdateReport report;
    const KeyValue pair{"x0", "412"};
    EXPECT_TRUE(UpdateKeys(file, std::span(&pair, 1), sink, report)) << sink.joined();
    EXPECT_EQ(report.notices,
              std::vector<std::string>{Format(kForeignCopyNotice, {ShownPath(copy), reason})});
    EXPECT_EQ(ReadFileBytes(file), "x0=412\r\ny0=300\r\n");
    if (c.inPlace) {
        EXPECT_EQ(ReadFileBytes(other), "x0=412\r\ny0=300\r\n");
    }
    for (const std::string& name : FolderNames(folder.path()))
        EXPECT_FALSE(name.starts_with(".config.ini.quenz-backup-")) << name;
    EXPECT_EQ(ReadFileBytes(kept), keptBytes);
    if (!c.folder) {
        EXPECT_EQ(ReadFileBytes(copy), keptBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheCopysName, Win32ForeignCopyTest,
                         ::testing::Values(ForeignCopyCase{"HardLinkInPlace", false, true},
                                           ForeignCopyCase{"HardLinkByRename", false, false},
                                           ForeignCopyCase{"FolderInPlace", true, true},
                                           ForeignCopyCase{"FolderByRename", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz

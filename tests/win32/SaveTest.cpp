// The reservation and the system's file operations under the save engine
// (config/save/Save.h), on real files.
#include "config/save/Save.h"

#include "CoreFiles.h"
#include "platform/ErrorTexts.h"
#include "platform/FileSave.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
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

} // namespace
} // namespace quenz

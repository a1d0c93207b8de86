// The in-place half of a save: the copy of the old bytes and putting them
// back.

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/ReplacementFile.h"
#include "platform/win32/TempFiles.h"
#include "platform/win32/WholeIo.h"
#include "platform/win32/Win32ErrorText.h"

#include <aclapi.h>
#include <random>
#include <windows.h>

namespace quenz {

namespace {

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

// The old bytes and the start of the journal, complete and flushed, under
// the fixed name only once whole: written under a temporary name and renamed
// through the handle, which stays open for the journal.
void ReplacementFile::makeBackup()
{
    const std::filesystem::path temp =
        backupPath_.parent_path() / RandomTempName(original_.target().filename().native());
    const HANDLE file =
        ::CreateFileW(SystemName(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, error));
    }
    const FileIdentity& identity = original_.identity();
    const std::string journal =
        JournalStart(oldBytes_.size(), {identity.volume, identity.index, identity.writeTime, 0});
    const std::wstring name = SystemName(backupPath_);
    std::string rename(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    name.copy(info->FileName, name.size());
    if (!WriteWhole(file, oldBytes_.data(), oldBytes_.size()) ||
        !WriteWhole(file, journal.data(), journal.size()) || !::FlushFileBuffers(file) ||
        !::SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(rename.size()))) {
        const DWORD error = ::GetLastError();
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        ::CloseHandle(file);
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, error));
    }
    backupHandle_ = file;
    backedUp_ = true;
}

void ReplacementFile::dropBackup() noexcept
{
    if (backupHandle_ != nullptr) {
        ::CloseHandle(AsHandle(backupHandle_));
        backupHandle_ = nullptr;
    }
    if (backedUp_ && ::DeleteFileW(SystemName(backupPath_).c_str()))
        backedUp_ = false;
}

// Puts the old bytes back in place and drops the copy. When that fails the
// copy stays, for the next save to report.
bool ReplacementFile::restore() noexcept
{
    if (!backedUp_)
        return true;
    const HANDLE file = AsHandle(handle_);
    LARGE_INTEGER start{};
    if (file == nullptr || !::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
        !WriteWhole(file, oldBytes_.data(), oldBytes_.size()) || !::SetEndOfFile(file) ||
        !::FlushFileBuffers(file)) {
        return false;
    }
    dropBackup();
    return !backedUp_;
}

void ReplacementFile::restoreAndFail()
{
    restore();
    throw PlatformError(std::string(kStreamWriteErrorText));
}

} // namespace quenz

#include "platform/win32/ReplacementFile.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/TempFiles.h"
#include "platform/win32/WholeIo.h"
#include "platform/win32/Win32ErrorText.h"

#include <aclapi.h>
#include <random>
#include <windows.h>

namespace quenz {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// What a new file cannot be given by its creator: such a file is rewritten
// in place.
constexpr DWORD kUnmatchedAttributes = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED |
                                       FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_OFFLINE;
// What the new file is created with, as the old one has it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// Whether the file has named streams beside its content, which a new file
// would not carry over.
bool HasNamedStreams(const std::filesystem::path& path)
{
    WIN32_FIND_STREAM_DATA stream{};
    const HANDLE search =
        ::FindFirstStreamW(SystemName(path).c_str(), FindStreamInfoStandard, &stream, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false; // none, or a file system without streams
    bool named = false;
    do {
        named = std::wstring_view(stream.cStreamName) != L"::$DATA";
    } while (!named && ::FindNextStreamW(search, &stream));
    ::FindClose(search);
    return named;
}

} // namespace

ReplacementFile::ReplacementFile(const FileReservation& original, std::int64_t oldSize,
                                 std::string_view shownPath, WriteSeams seams)
    : original_(original),
      oldBytes_(std::string_view(original.readBytes()).substr(0, std::size_t(oldSize))),
      seams_(std::move(seams))
{
    const std::filesystem::path& target = original.target();
    const std::wstring baseName = target.filename().native();
    backupPath_ = target.parent_path() / (L'.' + baseName + L".quenz-backup");
    shownBackup_ = ShownPath(backupPath_);

    // The save began by rolling back what a killed one left, so a file still
    // at the copy's name is one kept for the user (the file changed since,
    // or a copy that cannot be judged), and anything else there is not ours.
    // A save by rename goes past it; one in place, which needs the name, stops.
    const DWORD leftover = ::GetFileAttributesW(SystemName(backupPath_).c_str());
    const bool occupied = leftover != INVALID_FILE_ATTRIBUTES;
    const bool foreign =
        occupied && (leftover & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    RemoveLeftoverTemps(target.parent_path(), baseName);

    // A second link would keep the old content under its other name.
    inPlace_ = original.identity().links != 1 || !prepareReplacement(shownPath);
    if (inPlace_ && foreign)
        throw PlatformError(CannotCreateFileText(shownBackup_, ERROR_FILE_EXISTS));
    if (!inPlace_ && foreign) {
        const std::string_view what = (leftover & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                          ? kCopyIsSymbolicLink
                                          : kCopyIsNotRegular;
        notices_.push_back(Format(kForeignCopyNotice, {shownBackup_, what}));
    }
    if (inPlace_ && occupied && !foreign) {
        refusal_ = Format(kCopyKeptReason, {shownBackup_});
        lost_ = true;
    }
    if (inPlace_ && !lost_) {
        makeBackup();
        // Taken once the copy is durable, as late as may be before the first
        // byte in place; nobody else opens the file while we hold it.
        const HANDLE file =
            ::CreateFileW(SystemName(target).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        FileIdentity now;
        if (file == INVALID_HANDLE_VALUE || !IdentityOf(file, now) ||
            !now.sameContent(original.identity())) {
            if (file != INVALID_HANDLE_VALUE)
                ::CloseHandle(file);
            lost_ = true;
            dropBackup();
        } else {
            handle_ = file;
        }
    }
    buffer_.resize(kBufferSize);
}

// Creates the new file beside the original, marked and guarded as it is.
// Returns false when that cannot be matched, so the file must be rewritten in
// place; throws when no file can be created there at all.
bool ReplacementFile::prepareReplacement(std::string_view shownPath)
{
    const std::filesystem::path& target = original_.target();
    const DWORD attributes = original_.identity().attributes;
    if ((attributes & kUnmatchedAttributes) != 0 || HasNamedStreams(target))
        return false;
    const DWORD kept = attributes & kKeptAttributes;
    const std::wstring baseName = target.filename().native();
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath_ = target.parent_path() / RandomTempName(baseName);
        file = ::CreateFileW(SystemName(tempPath_).c_str(),
                             GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr, CREATE_NEW,
                             kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        tempPath_.clear();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    }
    handle_ = file;
    if (!matchSecurity()) {
        discard();
        return false;
    }
    // The creation time too, as a save in place would keep it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(SystemName(target).c_str(), GetFileExInfoStandard, &data))
        ::SetFileTime(file, &data.ftCreationTime, nullptr, nullptr);
    return true;
}

// Gives the new file the old one's access rights; false when the new file
// would have another owner or the rights cannot be read or set.
bool ReplacementFile::matchSecurity()
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR old = nullptr;
    if (::GetNamedSecurityInfoW(SystemName(original_.target()).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &old) != ERROR_SUCCESS) {
        return false;
    }
    PSID newOwner = nullptr;
    PSECURITY_DESCRIPTOR made = nullptr;
    bool same = ::GetSecurityInfo(AsHandle(handle_), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                  &newOwner, nullptr, nullptr, nullptr, &made) == ERROR_SUCCESS &&
                owner != nullptr && newOwner != nullptr && ::EqualSid(owner, newOwner);
    if (same) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        const bool isProtected = ::GetSecurityDescriptorControl(old, &control, &revision) &&
                                 (control & SE_DACL_PROTECTED) != 0;
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
        same = ::SetSecurityInfo(AsHandle(handle_), SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                                 nullptr) == ERROR_SUCCESS;
    }
    if (made != nullptr)
        ::LocalFree(made);
    ::LocalFree(old);
    return same;
}

ReplacementFile::~ReplacementFile()
{
    if (inPlace_ && backedUp_ && !committed_ && !lost_)
        restore();
    discard();
}

void ReplacementFile::discard() noexcept
{
    if (backupHandle_ != nullptr) {
        ::CloseHandle(AsHandle(backupHandle_));
        backupHandle_ = nullptr;
    }
    if (handle_ != nullptr) {
        ::CloseHandle(AsHandle(handle_));
        handle_ = nullptr;
    }
    if (!committed_ && !tempPath_.empty())
        ::DeleteFileW(SystemName(tempPath_).c_str());
    tempPath_.clear();
}

bool ReplacementFile::sync(void* handle)
{
    return seams_.syncFile ? seams_.syncFile(handle) : ::FlushFileBuffers(AsHandle(handle)) != 0;
}

void ReplacementFile::writeAll(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    if (inPlace_) {
        // Journalled first: what a kill leaves in the file is then known.
        const std::string records =
            JournalPiece(oldBytes_.size(), offset_, std::string_view(data, size));
        if (backupHandle_ == nullptr ||
            !WriteWhole(AsHandle(backupHandle_), records.data(), records.size())) {
            restoreAndFail();
        }
    }
    if (!WriteWhole(AsHandle(handle_), data, size)) {
        if (inPlace_)
            restoreAndFail();
        discard();
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    offset_ += size;
    if (!wroteFirst_) {
        wroteFirst_ = true;
        if (seams_.afterFirstWrite)
            seams_.afterFirstWrite(original_);
    }
}

void ReplacementFile::flush()
{
    writeAll(buffer_.data(), used_);
    used_ = 0;
}

void ReplacementFile::write(std::string_view bytes)
{
    if (lost_)
        return;
    if (handle_ == nullptr)
        throw PlatformError(std::string(kStreamWriteErrorText));
    if (used_ + bytes.size() > buffer_.size()) {
        flush();
        if (bytes.size() >= buffer_.size()) {
            writeAll(bytes.data(), bytes.size());
            return;
        }
    }
    bytes.copy(buffer_.data() + used_, bytes.size());
    used_ += bytes.size();
}

void ReplacementFile::copyRange(std::int64_t offset, std::int64_t length)
{
    if (offset >= 0 && std::uint64_t(offset) < oldBytes_.size())
        write(oldBytes_.substr(std::size_t(offset), std::size_t(length)));
}

std::size_t ReplacementFile::readOld(std::int64_t offset, std::span<char> into)
{
    if (offset < 0 || std::uint64_t(offset) >= oldBytes_.size())
        return 0;
    return oldBytes_.copy(into.data(), into.size(), std::size_t(offset));
}

bool ReplacementFile::commit()
{
    if (lost_)
        return false;
    if (handle_ == nullptr)
        throw PlatformError(std::string(kStreamWriteErrorText));
    flush();
    if (inPlace_) {
        const std::string cut = JournalCut(oldBytes_.size(), offset_);
        if (backupHandle_ == nullptr ||
            !WriteWhole(AsHandle(backupHandle_), cut.data(), cut.size()) ||
            !::SetEndOfFile(AsHandle(handle_)) || !sync(handle_))
            restoreAndFail();
        if (seams_.beforeCommit)
            seams_.beforeCommit(original_);
        committed_ = true;
        dropBackup();
        discard();
        return true;
    }
    if (!sync(handle_)) {
        discard();
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    // The move needs the new file closed; it is complete and flushed.
    ::CloseHandle(AsHandle(handle_));
    handle_ = nullptr;
    if (seams_.beforeCommit)
        seams_.beforeCommit(original_);
    if (!original_.stillExclusive()) {
        discard();
        return false;
    }
    if (!::MoveFileExW(SystemName(tempPath_).c_str(), SystemName(original_.target()).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        discard();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return false; // opened between the test and the move
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    committed_ = true;
    tempPath_.clear();
    return true;
}

} // namespace quenz

#include "platform/win32/FileReservation.h"

#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/Win32ErrorText.h"

#include <windows.h>

namespace quenz {

namespace {

Availability FromError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return Availability::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return Availability::InUse;
    default: // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT and whatever refuses the open
        return Availability::NotWritable;
    }
}

HANDLE OpenExclusive(const std::filesystem::path& path)
{
    return ::CreateFileW(SystemName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file's final name, for a path through a link: the file itself is what
// a replacement must replace, not the link.
std::filesystem::path FinalPath(HANDLE file, const std::filesystem::path& fallback)
{
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            break;
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length + 1);
    }
    return fallback;
}

} // namespace

bool IdentityOf(void* handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(static_cast<HANDLE>(handle), &info))
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.writeTime = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
    identity.attributes = info.dwFileAttributes;
    identity.links = info.nNumberOfLinks;
    return true;
}

FileReservation::FileReservation(const std::filesystem::path& path, const WriteSeams&)
{
    if (path.empty())
        return;
    target_ = FullPathName(path);

    const DWORD attributes = ::GetFileAttributesW(SystemName(target_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        availability_ = FromError(error);
        reason_ = ReasonFor(availability_, error == ERROR_WRITE_PROTECT);
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        availability_ = Availability::NotRegular;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    const HANDLE file = OpenExclusive(target_);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        availability_ = FromError(error);
        reason_ = ReasonFor(availability_, error == ERROR_WRITE_PROTECT);
        return;
    }
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const bool known = disk && IdentityOf(file, identity_);
    if (known && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        target_ = FinalPath(file, target_);
    ::CloseHandle(file);
    if (!disk) {
        availability_ = Availability::NotRegular;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    if (!known || (identity_.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        availability_ = Availability::NotWritable;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    availability_ = Availability::Available;
    held_ = true;
}

bool FileReservation::stillExclusive() const
{
    if (!held_)
        return false;
    const HANDLE file = OpenExclusive(target_);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FileIdentity now;
    const bool same = IdentityOf(file, now) && now.sameContent(identity_);
    ::CloseHandle(file);
    return same;
}

void FileReservation::refresh()
{
    const HANDLE file = OpenExclusive(target_);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FileIdentity now;
    if (IdentityOf(file, now) && now.index == identity_.index)
        identity_ = now;
    ::CloseHandle(file);
}

std::string ReadReservedFile(const FileReservation& file, std::string_view shownPath)
{
    const HANDLE opened =
        ::CreateFileW(SystemName(file.target()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        throw PlatformError(CannotOpenFileText(shownPath, ::GetLastError()));
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(opened, &size) && size.QuadPart > 0)
        bytes.reserve(std::size_t(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(opened, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(opened);
            throw PlatformError(CannotOpenFileText(shownPath, error));
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    // What was read is what the save must find again: another program may
    // have written the file between the test and the read.
    FileIdentity read;
    if (IdentityOf(opened, read) && read.index == file.identity_.index)
        file.identity_ = read;
    ::CloseHandle(opened);
    file.readBytes_ = bytes;
    file.read_ = true;
    return bytes;
}

std::size_t ReadReservedBytes(const FileReservation& file, std::int64_t offset,
                              std::span<char> into, std::string_view shownPath)
{
    if (!file.read_)
        ReadReservedFile(file, shownPath);
    const std::string& bytes = file.readBytes_;
    if (offset < 0 || std::uint64_t(offset) >= bytes.size())
        return 0;
    return bytes.copy(into.data(), into.size(), std::size_t(offset));
}

} // namespace quenz

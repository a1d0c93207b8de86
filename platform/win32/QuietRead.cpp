#include "platform/QuietRead.h"

#include "platform/win32/PathForms.h"
#include "platform/win32/Win32ErrorText.h"

#include <algorithm>
#include <windows.h>

namespace quenz {

namespace {

// A handle closed on every way out.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool IsMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

QuietRead Failed(DWORD error)
{
    QuietRead read;
    const bool missing = IsMissingError(error) || error == ERROR_INVALID_DRIVE;
    read.state = missing ? ReadState::Missing : ReadState::Unreadable;
    read.error = Win32ErrorText(error);
    // A save in place holds it sharing nothing, for a moment.
    read.busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (missing)
        read.reason = kFileMissingReason;
    else if (read.busy)
        read.reason = kHeldOpenReason;
    else if (error == ERROR_ACCESS_DENIED)
        read.reason = kNotReadableReason;
    return read;
}

// A folder or a device at the path: said as a save says it.
QuietRead NotRegular()
{
    QuietRead read = Failed(ERROR_ACCESS_DENIED);
    read.reason = kNotRegularReason;
    return read;
}

} // namespace

QuietRead ReadFileQuietly(const std::filesystem::path& path, std::size_t limit)
{
    limit = std::min(limit, kQuietReadLimit);
    const std::wstring name = SystemName(FullPathName(path));
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Failed(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NotRegular();

    // Every sharing allowed, so the consuming program may open, write or
    // rename the file meanwhile as if we were not there.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE opened = ::CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, kShare,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool keepsAccessTime = opened != INVALID_HANDLE_VALUE;
    if (opened == INVALID_HANDLE_VALUE) {
        opened = ::CreateFileW(name.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (opened == INVALID_HANDLE_VALUE)
        return Failed(::GetLastError());
    const Handle file(opened);
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return NotRegular();
    if (keepsAccessTime) {
        // All ones: this handle's reads leave the last access time as it is.
        FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
        ::SetFileTime(file.get(), nullptr, &keep, nullptr);
    }

    QuietRead read;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        read.bytes.reserve(std::min(std::size_t(size.QuadPart), limit + 1));
    // Reads rather than maps: another program may shorten the file meanwhile.
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return Failed(::GetLastError());
        if (got == 0)
            break;
        read.bytes.append(buffer, got);
        if (read.bytes.size() > limit) {
            read.bytes.resize(limit);
            read.cut = true;
            break;
        }
    }
    read.state = ReadState::Read;
    return read;
}

} // namespace quenz

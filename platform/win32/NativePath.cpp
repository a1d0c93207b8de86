#include "platform/NativePath.h"

#include "platform/PlatformError.h"
#include "platform/Text.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/Win32ErrorText.h"

#include <windows.h>

namespace quenz {

namespace {

// A name the system writes into a buffer: call(buffer, size) gives its length,
// size or more when it may have been cut off, 0 on failure.
template <typename Call> std::wstring GrownName(Call call)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(name.data(), DWORD(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

bool IsFullPath(std::wstring_view name)
{
    const bool drive = name.size() >= 3 && name[1] == L':' && name[2] == L'\\';
    return drive || name.starts_with(L"\\\\");
}

} // namespace

std::string ShownPath(const std::filesystem::path& path)
{
    const std::filesystem::path plain = PlainName(path);
    const std::wstring& units = plain.native();
    return Utf8FromUtf16Lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

std::filesystem::path FullPath(const std::filesystem::path& path)
{
    return FullPathName(path);
}

std::filesystem::path PathFromArgument(const std::string& argument)
{
    const std::u16string units = Utf16FromUtf8Lossy(argument);
    return std::filesystem::path(
        std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size()));
}

std::filesystem::path ExecutableFolder()
{
    std::wstring name = GrownName(
        [](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(nullptr, buffer, size); });
    // Wine names a program started from a share UNC\server\share\..., its NT
    // name without the \??\ in front, which reads as a relative path: the
    // process's image name is full there.
    if (!IsFullPath(name)) {
        name = GrownName([](wchar_t* buffer, DWORD size) -> DWORD {
            DWORD length = size;
            if (::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, buffer, &length))
                return length;
            return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size : 0;
        });
    }
    // Never the working folder instead: a save would land in another file.
    if (name.empty())
        throw PlatformError(Win32ErrorText(::GetLastError()));
    return std::filesystem::path(name).parent_path();
}

} // namespace quenz

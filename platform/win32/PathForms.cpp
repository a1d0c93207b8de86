/*
 * Converts a path between the form the user knows and the one system calls accept at any length.
 * FullPathName makes it absolute, SystemName adds the extended prefix when the text is too long,
 * and PlainName takes that prefix off for display.
 */
#include "platform/win32/PathForms.h"

#include <string_view>
#include <windows.h>

namespace quenz {

namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kShare = L"\\\\";

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// C:\... after whatever prefix.
bool IsDrivePath(std::wstring_view text)
{
    return text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == L':' && text[2] == L'\\';
}

// \\server\share\..., not a \\?\ or \\.\ device path.
bool IsSharePath(std::wstring_view text)
{
    // A third backslash is refused too, as no server name would follow.
    return text.size() > 2 && text.starts_with(kShare) && text[2] != L'?' && text[2] != L'.' &&
           text[2] != L'\\';
}

} // namespace

std::filesystem::path FullPathName(const std::filesystem::path& path)
{
    const std::wstring& given = path.native();
    // A \\?\ path means what it says, . and .. included, which
    // GetFullPathNameW would resolve (Wine's does).
    if (given.empty() || given.starts_with(kExtended))
        return path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        // Too small, it gives the size it needs, the terminating null included.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        // A result of 299 characters first reports 300, and the second call then returns 299,
        // which fits.
        full.resize(length);
    }
}

std::wstring SystemName(const std::filesystem::path& full)
{
    const std::wstring& text = full.native();
    // MAX_PATH is 260 with the terminating null, so 259 characters still pass unchanged.
    if (text.size() < MAX_PATH)
        return text;
    if (IsDrivePath(text))
        return std::wstring(kExtended) + text;
    // The two leading backslashes give way to the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (IsSharePath(text))
        return std::wstring(kExtendedShare) + text.substr(kShare.size());
    return text;
}

std::filesystem::path PlainName(const std::filesystem::path& path)
{
    const std::wstring_view text = path.native();
    if (text.starts_with(kExtendedShare))
        return std::wstring(kShare) + std::wstring(text.substr(kExtendedShare.size()));
    // Without a drive path behind it, as in a volume name, the prefix is part of the meaning and
    // stays.
    if (text.starts_with(kExtended) && IsDrivePath(text.substr(kExtended.size())))
        return std::wstring(text.substr(kExtended.size()));
    return path;
}

} // namespace quenz

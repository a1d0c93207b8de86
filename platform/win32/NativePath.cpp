/*
 * Converts paths to and from UTF-8 strings and finds the running program's folder. The casts
 * between wchar_t and char16_t rely on both being 16 bits wide on Windows.
 */
#include "platform/NativePath.h"

#include "platform/Text.h"

#include <windows.h>

namespace quenz {

std::string ShownPath(const std::filesystem::path& path)
{
    const std::wstring& units = path.native();
    return Utf8FromUtf16Lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

std::filesystem::path PathFromArgument(const std::string& argument)
{
    const std::u16string units = Utf16FromUtf8Lossy(argument);
    return std::filesystem::path(
        std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size()));
}

std::filesystem::path ExecutableFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // The length leaves out the terminating null when the name fits: in 260 units, 259 is a
        // whole name, while 260 means it was cut and leads to a retry with 520.
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length == 0)
            return std::filesystem::current_path();
        // A full buffer may hold a cut-off name: try a larger one.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}

} // namespace quenz

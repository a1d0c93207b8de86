/*
 * Makes random temporary names and deletes files that carry such names: a wildcard finds the
 * candidates, then IsLeftoverTempName decides, as the wildcard lets through any text before .tmp.
 */
#include "platform/win32/TempFiles.h"

#include "platform/TempNames.h"
#include "platform/win32/PathForms.h"

#include <random>
#include <windows.h>

namespace quenz {

std::wstring RandomTempName(const std::wstring& baseName)
{
    static std::random_device source;
    // Two draws fill the two halves of 64 bits; the cast comes first because a 32-bit value cannot
    // be shifted by 32.
    return TempName(baseName, (std::uint64_t(source()) << 32) | source());
}

void RemoveLeftoverTemps(const std::filesystem::path& folder, const std::wstring& baseName)
{
    const std::filesystem::path pattern = folder / (TempPrefix(baseName) + L"*.tmp");
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(SystemName(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            IsLeftoverTempName(std::wstring_view(found.cFileName), baseName)) {
            ::DeleteFileW(SystemName(folder / found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace quenz

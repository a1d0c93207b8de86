/*
 * Writes one performance-counter reading to a file named by an environment variable, at most once
 * per process.
 */
#include "window/win32/StartupTrace.h"

#include <cstdio>
#include <windows.h>

namespace quenz::win32 {

void NoteFirstPaint()
{
    static bool noted = false;
    if (noted)
        return;
    // Set before the checks below, so a missing variable or a failed open is not retried at later
    // calls.
    noted = true;
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"QUENZ_FIRST_PAINT_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // Read before the file is opened, so that file access does not delay the reading.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    char line[64];
    const int size = std::snprintf(line, sizeof line, "first-paint %lld\n", now.QuadPart);
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, DWORD(size), &written, nullptr);
    CloseHandle(file);
}

} // namespace quenz::win32

// The probe's side of a measure: the hook put on the window's thread, asked
// once, taken off.
#include "MeasureHook.h"

#include <string>

namespace probe {

std::optional<Measured> MeasureControl(HWND control, unsigned long long deadlineMs)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"window_probe_hook.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    // Through void*: the entry's own type is not FARPROC's.
    const auto hook = module ? reinterpret_cast<HOOKPROC>(
                                   reinterpret_cast<void*>(GetProcAddress(module, kMeasureHook)))
                             : nullptr;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(Measured), kMeasureMapping);
    auto* shared =
        mapping
            ? static_cast<Measured*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(Measured)))
            : nullptr;
    std::optional<Measured> measured;
    if (hook && shared) {
        *shared = {};
        HHOOK installed = SetWindowsHookExW(WH_GETMESSAGE, hook, module,
                                            GetWindowThreadProcessId(control, nullptr));
        if (installed && PostMessageW(control, RegisterWindowMessageW(kMeasureMessage), 0, 0)) {
            const ULONGLONG deadline = GetTickCount64() + deadlineMs;
            while (!InterlockedCompareExchange(&shared->done, 0, 0) && GetTickCount64() < deadline)
                Sleep(20);
            if (InterlockedCompareExchange(&shared->done, 0, 0))
                measured = *shared;
        }
        if (installed)
            UnhookWindowsHookEx(installed);
    }
    if (shared)
        UnmapViewOfFile(shared);
    if (mapping)
        CloseHandle(mapping);
    if (module)
        FreeLibrary(module);
    return measured;
}

} // namespace probe

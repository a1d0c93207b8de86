#pragma once

#include <functional>
#include <windows.h>

// The headers are those of Windows 7 (CMakeLists.txt). What the window takes
// from later versions is declared here, where headers lack it, and called
// only through the pointers Dpi looks up at run time.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef _DPI_AWARENESS_CONTEXTS_
#define _DPI_AWARENESS_CONTEXTS_
DECLARE_HANDLE(DPI_AWARENESS_CONTEXT);
#endif
#ifndef DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ((DPI_AWARENESS_CONTEXT)-4)
#endif
// shellscalingapi.h's, under its own guard.
#ifndef DPI_ENUMS_DECLARED
#define DPI_ENUMS_DECLARED
typedef enum MONITOR_DPI_TYPE {
    MDT_EFFECTIVE_DPI = 0,
    MDT_ANGULAR_DPI = 1,
    MDT_RAW_DPI = 2,
    MDT_DEFAULT = MDT_EFFECTIVE_DPI
} MONITOR_DPI_TYPE;
typedef enum PROCESS_DPI_AWARENESS {
    PROCESS_DPI_UNAWARE = 0,
    PROCESS_SYSTEM_DPI_AWARE = 1,
    PROCESS_PER_MONITOR_DPI_AWARE = 2
} PROCESS_DPI_AWARENESS;
#endif

namespace quenz::win32 {

// A function of a system DLL by name, nullptr where this Windows lacks it:
// FindSystemFunction, or a stand-in in the tests.
using FunctionLookup = std::function<FARPROC(const wchar_t* dll, const char* name)>;

// How closely the process follows the scale of the monitor a window is on,
// best first.
enum class DpiAwareness {
    PerMonitorV2, // Windows 10 1703: per window, frame and dialogs scaled by Windows
    PerMonitor,   // Windows 8.1: per monitor, WM_DPICHANGED on a move
    System,       // Vista to 8: the primary monitor's scale for every window
    Unaware,      // none of them: Windows stretches a 96-dpi window
};

// Every call newer than Windows 7 that the window makes, each with its
// fallback in the order of DpiAwareness (the one newer flag it passes is
// LoadSystemDll's). Making one sets the process's awareness, so the process
// makes one (ProcessDpi) before any window.
class Dpi {
public:
    explicit Dpi(const FunctionLookup& lookup);

    DpiAwareness awareness() const { return awareness_; }
    // The DPI a window is drawn at: its own, its monitor's, or the system's.
    int windowDpi(HWND window) const;
    // The primary monitor's DPI, as the process sees it.
    int systemDpi() const;
    // The window rectangle around a client rectangle, its frame at dpi.
    RECT windowRect(RECT client, DWORD style, DWORD exStyle, int dpi) const;

private:
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using DpiForWindow = UINT(WINAPI*)(HWND);
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    using SetAware = BOOL(WINAPI*)();

    DpiAwareness awareness_ = DpiAwareness::Unaware;
    DpiForWindow dpiForWindow_ = nullptr;
    AdjustForDpi adjustForDpi_ = nullptr;
    DpiForMonitor dpiForMonitor_ = nullptr;
};

// The process's, made at the first call from the system's own functions.
const Dpi& ProcessDpi();

} // namespace quenz::win32

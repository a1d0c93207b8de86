#include "window/win32/Dpi.h"

#include "platform/PlatformError.h"
#include "platform/win32/SystemFunction.h"
#include "platform/win32/Win32ErrorText.h"

namespace quenz::win32 {

namespace {

template <typename Function>
Function Find(const FunctionLookup& lookup, const wchar_t* dll, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(lookup(dll, name)));
}

} // namespace

Dpi::Dpi(const FunctionLookup& lookup)
{
    // Each level's call fails with "access denied" where the manifest has
    // already set the awareness: to the best level this Windows knows, the
    // one whose function is there.
    const auto setContext =
        Find<SetContext>(lookup, L"user32.dll", "SetProcessDpiAwarenessContext");
    const auto setAwareness = [&] {
        const auto set = Find<SetAwareness>(lookup, L"shcore.dll", "SetProcessDpiAwareness");
        const HRESULT result = set ? set(PROCESS_PER_MONITOR_DPI_AWARE) : E_NOTIMPL;
        return SUCCEEDED(result) || result == E_ACCESSDENIED;
    };
    const auto setAware = [&] {
        const auto set = Find<SetAware>(lookup, L"user32.dll", "SetProcessDPIAware");
        return set && set();
    };
    if (setContext && (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                       ::GetLastError() == ERROR_ACCESS_DENIED)) {
        awareness_ = DpiAwareness::PerMonitorV2;
        dpiForWindow_ = Find<DpiForWindow>(lookup, L"user32.dll", "GetDpiForWindow");
        adjustForDpi_ = Find<AdjustForDpi>(lookup, L"user32.dll", "AdjustWindowRectExForDpi");
    } else if (setAwareness()) {
        awareness_ = DpiAwareness::PerMonitor;
    } else if (setAware()) {
        awareness_ = DpiAwareness::System;
    }
    // The monitor's DPI where the window's own cannot be had.
    if (!dpiForWindow_ &&
        (awareness_ == DpiAwareness::PerMonitorV2 || awareness_ == DpiAwareness::PerMonitor))
        dpiForMonitor_ = Find<DpiForMonitor>(lookup, L"shcore.dll", "GetDpiForMonitor");
}

int Dpi::windowDpi(HWND window) const
{
    if (dpiForWindow_)
        return int(dpiForWindow_(window));
    UINT x = 0;
    UINT y = 0;
    if (dpiForMonitor_ &&
        SUCCEEDED(dpiForMonitor_(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                 MDT_EFFECTIVE_DPI, &x, &y)))
        return int(x);
    return systemDpi();
}

int Dpi::systemDpi() const
{
    // The screen's logical pixels per inch: the system DPI to an aware
    // process, 96 to an unaware one.
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

RECT Dpi::windowRect(RECT client, DWORD style, DWORD exStyle, int dpi) const
{
    // Before per-monitor V2, Windows draws every frame at the system DPI.
    const BOOL adjusted = adjustForDpi_ ? adjustForDpi_(&client, style, FALSE, exStyle, UINT(dpi))
                                        : ::AdjustWindowRectEx(&client, style, FALSE, exStyle);
    if (!adjusted)
        throw PlatformError(Win32ErrorText(::GetLastError()));
    return client;
}

const Dpi& ProcessDpi()
{
    static const Dpi dpi(FindSystemFunction);
    return dpi;
}

} // namespace quenz::win32

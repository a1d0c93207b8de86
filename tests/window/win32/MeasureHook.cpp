// window_probe_hook.dll: the hook the probe puts on the window's thread.
#include "MeasureHook.h"

#include <iterator>

namespace {

void Measure(HWND control)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, probe::kMeasureMapping);
    if (!mapping)
        return;
    auto* out = static_cast<probe::Measured*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(probe::Measured)));
    if (out) {
        wchar_t text[1024] = {};
        const int length = GetWindowTextW(control, text, int(std::size(text)));
        const HFONT font = HFONT(SendMessageW(control, WM_GETFONT, 0, 0));
        HDC dc = GetDC(control);
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, length, &size);
        RECT client{};
        GetClientRect(control, &client);
        // As a static control breaks its text.
        RECT wrapped{0, 0, client.right, 0};
        DrawTextW(dc, text, length, &wrapped,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        LOGFONTW described{};
        GetObjectW(font, sizeof described, &described);
        out->extent = size.cx;
        out->width = client.right;
        out->height = client.bottom;
        out->lineHeight = metrics.tmHeight;
        out->lines = metrics.tmHeight > 0 ? wrapped.bottom / metrics.tmHeight : 0;
        out->fontHeight = described.lfHeight;
        lstrcpynW(out->face, described.lfFaceName, LF_FACESIZE);
        InterlockedExchange(&out->done, 1);
        UnmapViewOfFile(out);
    }
    CloseHandle(mapping);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    static const UINT measure = RegisterWindowMessageW(probe::kMeasureMessage);
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == measure)
        Measure(msg->hwnd);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

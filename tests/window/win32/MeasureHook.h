#pragma once

// What the probe asks the window's own thread to measure of one of its
// controls with the control's own font. A font is an object of the process
// that made it, so a message hook (window_probe_hook.dll) measures there.
#include <optional>
#include <windows.h>

namespace probe {

inline constexpr wchar_t kMeasureMessage[] = L"QuenzWindowProbeMeasure";
inline constexpr wchar_t kMeasureMapping[] = L"QuenzWindowProbeMeasure";
inline constexpr char kMeasureHook[] = "WindowProbeMessageHook";

// All in device pixels.
struct Measured {
    LONG done;   // set last
    LONG extent; // the text's GetTextExtentPoint32W on one line
    LONG width;  // the client area
    LONG height;
    LONG lines;      // what DrawTextW breaks the text into at that width
    LONG lineHeight; // the font's tmHeight, each line's
    LONG fontHeight; // its lfHeight
    wchar_t face[LF_FACESIZE];
};

// Measures control in its own process, waiting for it up to deadlineMs;
// nothing when the hook did not answer.
std::optional<Measured> MeasureControl(HWND control, unsigned long long deadlineMs);

} // namespace probe

#pragma once

#include <windows.h>

namespace quenz::win32 {

// Waits for object while the window keeps painting and ticking; clicks and
// keys meanwhile are dropped, except Escape and closing a window (its close
// box, Alt+F4), which end the wait as cancelled: a window closed so is
// asked to close again once the wait is over. Gives up at deadline
// (GetTickCount64), never when it is kForever.
inline constexpr ULONGLONG kForever = ~ULONGLONG{0};
enum class Waited { Signalled, TimedOut, Cancelled };
Waited WaitPainting(HANDLE object, ULONGLONG deadline);

} // namespace quenz::win32

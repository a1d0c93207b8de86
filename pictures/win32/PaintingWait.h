#pragma once

#include <windows.h>

namespace quenz::win32 {

// Waits for object while the window keeps painting and ticking; clicks and
// keys meanwhile are dropped. Gives up at deadline (GetTickCount64), never
// when it is kForever. True when object was signalled.
inline constexpr ULONGLONG kForever = ~ULONGLONG{0};
bool WaitPainting(HANDLE object, ULONGLONG deadline);

} // namespace quenz::win32

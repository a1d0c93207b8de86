#pragma once

#include <windows.h>

namespace quenz::win32 {

// Enter and keypad Enter press a focused button as Space does: it looks
// pressed while the key is down and acts when the key is released.
void InstallEnterPressesButton(HWND button);

} // namespace quenz::win32

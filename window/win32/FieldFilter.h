#pragma once

#include <functional>
#include <windows.h>

namespace quenz::win32 {

// Lets into a one-line field only the characters isKey accepts, typed or
// pasted: a paste with any other character is not pasted at all. Editing
// keys (Backspace, Ctrl+A/C/X/Z...) pass as usual.
void InstallFieldKeyFilter(HWND field, std::function<bool(char32_t)> isKey);

// Enter in a one-line field calls entered instead of beeping.
void InstallFieldEnter(HWND field, std::function<void()> entered);

} // namespace quenz::win32

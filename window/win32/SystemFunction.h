#pragma once

#include "platform/PlatformError.h"
#include "platform/win32/Win32ErrorText.h"

#include <windows.h>

namespace quenz::win32 {

// A function of a Windows DLL, loaded from the system folder at its first use
// rather than by the loader at start-up, so that the window starts without
// the DLLs most runs never need (the open-file dialog, colour management).
// The DLL stays loaded. Throws PlatformError with the system's text when the
// DLL or the function cannot be had.
template <typename Function> Function SystemFunction(const wchar_t* dll, const char* name)
{
    const HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const FARPROC found = module ? ::GetProcAddress(module, name) : nullptr;
    if (!found)
        throw PlatformError(Win32ErrorText(::GetLastError()));
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

} // namespace quenz::win32

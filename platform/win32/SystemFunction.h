#pragma once

#include "platform/PlatformError.h"
#include "platform/win32/Win32ErrorText.h"

#include <windows.h>

namespace quenz::win32 {

// A DLL of the system folder, loaded from there only. Windows 7 without
// KB2533623 lacks LOAD_LIBRARY_SEARCH_SYSTEM32 (AddDllDirectory tells which);
// there the DLL is loaded by its full path in that folder instead. nullptr,
// with the system's error set, when there is none of that name.
HMODULE LoadSystemDll(const wchar_t* dll);
// The same, saying whether to use the search flag: for the tests.
HMODULE LoadSystemDll(const wchar_t* dll, bool searchFlag);

// A function of a system DLL, or nullptr where this Windows has no such DLL
// or function: the lookup the calls newer than Windows 7 go through.
FARPROC FindSystemFunction(const wchar_t* dll, const char* name);

// A function of a Windows DLL, loaded from the system folder at its first use
// rather than by the loader at start-up, so that the window starts without
// the DLLs most runs never need (the open-file dialog, colour management).
// The DLL stays loaded. Throws PlatformError with the system's text when the
// DLL or the function cannot be had.
template <typename Function> Function SystemFunction(const wchar_t* dll, const char* name)
{
    const FARPROC found = FindSystemFunction(dll, name);
    if (!found)
        throw PlatformError(Win32ErrorText(::GetLastError()));
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

} // namespace quenz::win32

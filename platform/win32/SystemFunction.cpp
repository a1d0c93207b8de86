/*
 * Loads DLLs from the system folder and looks up functions in them. FindSystemFunction goes
 * through the one-argument LoadSystemDll, which asks once per process whether the search flag is
 * supported and hands the answer to the two-argument overload.
 */
#include "platform/win32/SystemFunction.h"

#include <string>

namespace quenz::win32 {

HMODULE LoadSystemDll(const wchar_t* dll)
{
    static const bool searchFlag =
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
    return LoadSystemDll(dll, searchFlag);
}

HMODULE LoadSystemDll(const wchar_t* dll, bool searchFlag)
{
    if (searchFlag)
        return ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    std::wstring path(MAX_PATH, L'\0');
    UINT length = ::GetSystemDirectoryW(path.data(), UINT(path.size()));
    // With too small a buffer the call returns the size needed, terminator included; otherwise the
    // length without it.
    if (length >= path.size()) {
        path.resize(length);
        length = ::GetSystemDirectoryW(path.data(), UINT(path.size()));
    }
    if (length == 0 || length >= path.size())
        return nullptr;
    path.resize(length);
    path += L'\\';
    path += dll;
    // Its own dependencies from its folder too, not from the program's.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC FindSystemFunction(const wchar_t* dll, const char* name)
{
    const HMODULE module = LoadSystemDll(dll);
    return module ? ::GetProcAddress(module, name) : nullptr;
}

} // namespace quenz::win32

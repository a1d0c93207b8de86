#pragma once

// Windows only, under Wine: a share \\server\share that is a fresh folder,
// removed with what it holds when the object goes. Wine finds
// \\server\share\... in the prefix's dosdevices\unc\server\share (in any
// case); the folder is made right there, so its files are reached both as
// \\server\share\... and through the drive that holds the prefix.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <windows.h>

namespace quenz::testing {

class WineShare {
public:
    WineShare(const std::wstring& server, const std::wstring& share)
        : unc_(L"\\\\" + server + L'\\' + share)
    {
        server_ = PrefixFolder() / L"dosdevices" / L"unc" / server;
        folder_ = server_ / share;
        RemoveTree(folder_); // what a killed run left
        std::filesystem::create_directories(folder_);
    }
    ~WineShare()
    {
        RemoveTree(folder_);
        // Once no other share is there.
        if (::RemoveDirectoryW(server_.c_str()))
            ::RemoveDirectoryW(server_.parent_path().c_str());
    }
    WineShare(const WineShare&) = delete;
    WineShare& operator=(const WineShare&) = delete;

    // \\server\share
    const std::wstring& unc() const { return unc_; }
    // The same folder through a drive.
    const std::filesystem::path& folder() const { return folder_; }

private:
    // The prefix as Wine's own drives reach it.
    static std::filesystem::path PrefixFolder()
    {
        using DosName = wchar_t*(__cdecl*)(const char*);
        const auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (dosName == nullptr)
            throw std::runtime_error("a share stands in only under Wine");
        std::string prefix;
        if (const char* set = std::getenv("WINEPREFIX"); set != nullptr && *set != '\0')
            prefix = set;
        else if (const char* home = std::getenv("HOME"); home != nullptr)
            prefix = std::string(home) + "/.wine";
        wchar_t* name = dosName(prefix.c_str());
        if (name == nullptr)
            throw std::runtime_error("no drive reaches the Wine prefix " + prefix);
        std::filesystem::path folder(name);
        ::HeapFree(::GetProcessHeap(), 0, name);
        return folder;
    }

    // Through \\?\ names, as folders past MAX_PATH need them; the runtime's
    // own folder walk, which std::filesystem uses, stops at MAX_PATH.
    static void RemoveTree(const std::filesystem::path& folder)
    {
        const std::wstring extended = L"\\\\?\\" + folder.native();
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((extended + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring_view name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::filesystem::path inside = folder.native() + L'\\' + found.cFileName;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    RemoveTree(inside);
                } else {
                    const std::wstring file = L"\\\\?\\" + inside.native();
                    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileW(file.c_str());
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(extended.c_str());
    }

    std::wstring unc_;
    std::filesystem::path server_;
    std::filesystem::path folder_;
};

} // namespace quenz::testing

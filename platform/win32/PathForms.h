#pragma once

#include <filesystem>
#include <string>

namespace quenz {

// The forms one path takes between the user and the system. Built on the
// path's own text, not on std::filesystem: MinGW's libstdc++ knows no share
// or \\?\ root, so its absolute() and lexically_normal() drop one of the two
// leading backslashes, and \\server\share\... becomes a folder on the
// current drive.

// The full path Windows makes of path (GetFullPathNameW): against the
// working folder and drive, . and .. resolved, / turned into \. A \\?\ path
// is taken as it is. One the system cannot resolve stays as given, for the
// call that uses it to refuse.
std::filesystem::path FullPathName(const std::filesystem::path& path);

// What a system call is given for a full path: the path itself or, when it
// is too long for that (MAX_PATH), its \\?\ form (\\?\UNC\server\share\...
// for a share), which reaches any length without the long-path setting.
std::wstring SystemName(const std::filesystem::path& full);

// A \\?\ path of a drive or a share in the plain form the user knows it by;
// any other path as it is.
std::filesystem::path PlainName(const std::filesystem::path& path);

} // namespace quenz

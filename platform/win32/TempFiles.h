#pragma once

#include <filesystem>
#include <string>

namespace quenz {

// A name beside the file for new content, .<baseName>.quenz-<random>.tmp,
// that the next save recognises as a leftover of its own.
std::wstring RandomTempName(const std::wstring& baseName);

// Removes the files in folder named as RandomTempName names them. Only a
// save that found the file unshared may call it, so what matches is left
// over by a killed one.
void RemoveLeftoverTemps(const std::filesystem::path& folder, const std::wstring& baseName);

} // namespace quenz

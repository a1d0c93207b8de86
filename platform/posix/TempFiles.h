#pragma once

#include <string>

namespace quenz {

// A name beside the file for new content, .<baseName>.quenz-<random>.tmp,
// that the next save recognises as a leftover of its own.
std::string RandomTempName(const std::string& baseName);

// Removes the regular files in the folder named as RandomTempName names them.
// Only a save holding the file's reservation may call it, so no other save
// of this file is between its link and its rename: what matches is left over.
void RemoveLeftoverTemps(int dirFd, const std::string& baseName);

// Gives a file opened with O_TMPFILE a name in the folder; false with errno
// set (EEXIST when the name is taken).
bool LinkUnnamed(int fd, int dirFd, const std::string& name);

} // namespace quenz

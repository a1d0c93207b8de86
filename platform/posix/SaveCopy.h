#pragma once

#include "platform/posix/FileReservation.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quenz {

// Where the synced copy of an in-place save lives: beside the file as
// .<name>.quenz-backup, or, when the file's folder cannot take it, in the
// saving account's own state folder ($XDG_STATE_HOME/quenzcalib, else
// ~/.local/state/quenzcalib) under a name made of the file's device and inode.
std::string BesideCopyName(const std::string& fileName);
std::string StateCopyName(const struct stat& file);
std::filesystem::path StateFolderPath();

// The state folder held open, made 0700 first when create is set; -1 with
// errno set when it cannot be had, or is not the account's own and closed to
// everyone else.
int OpenStateFolder(bool create);

// Why what is at the copy's name cannot be a copy a save of ours left: empty
// when it can be (a regular file with one link whose owner could have written
// the file: the saver, root, the file's owner, or a member of a group or
// anyone the file lets write it).
std::string ForeignCopyReason(const struct stat& found, const struct stat& file);

// The copy's first oldLength bytes back into the file, in place, the file
// cut to them and synced; false with errno set when that fails.
bool PutOldBytesBack(int copyFd, int fileFd, std::int64_t oldLength);

// Rolls back what a killed in-place save left: each copy of ours found
// beside the file or in the state folder, held by no live save (the
// reservation holds the save lock), whose journal shows the file as the save
// left it, goes back into the file in place, synced, and is removed. A copy
// of a file changed since is kept, cut to the old bytes, and named to the
// user. Returns what the user must be told. Throws PlatformError
// (kStreamWriteErrorText) when the old bytes cannot be put back.
std::vector<std::string> RollBackInterruptedSave(FileReservation& file);

} // namespace quenz

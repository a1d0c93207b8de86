#pragma once

#include <filesystem>
#include <sys/types.h>

namespace quenz {

// The saving account's own state folder, where the copy of an in-place save
// goes when the file's folder cannot take it: $XDG_STATE_HOME/quenzcalib,
// else ~/.local/state/quenzcalib.
std::filesystem::path StateFolderPath();

// The state folder held open, made 0700 first when create is set; -1 with
// errno set when it cannot be had, or is not the account's own and closed to
// everyone else.
int OpenStateFolder(bool create);

// Another account's state folder under its home, for the system's
// administrator: opened as OpenStateFolder would, without following a link
// below the home, and only when uid owns it and it is closed to everyone
// else; -1 with errno set (ENOENT where it is not there) otherwise.
int OpenStateFolderOf(const std::filesystem::path& home, uid_t uid);

} // namespace quenz

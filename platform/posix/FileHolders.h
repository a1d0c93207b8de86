#pragma once

#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace quenz {

// The byte every reservation locks with an open-file-description lock (an
// advisory one) for as long as it holds the file, so that a copy found
// beside the file while we hold it is no live save's. Far past the end of
// any real file: a reader that locks the bytes it reads never meets it, and
// on Linux flock() locks and these do not meet at all. Taking it neither
// opens the file again nor breaks our own lease.
inline constexpr off_t kSaveLockByte = std::numeric_limits<off_t>::max() - 1;

// The user's words for a file held by holder (0: unknown), naming the
// program and its process id where /proc shows them.
std::string HeldBy(pid_t holder);

// Who keeps a file we could not even open, as /proc/locks tells without
// opening it (which would break their lease): another save, by its lock
// byte, or the holder of a lease.
std::string HolderFromLocks(const struct stat& file);
// The same where /proc/locks shows a lease on the file or a save's lock
// byte; nothing when it shows neither, or cannot be read.
std::optional<std::string> LeaseOrSaveHolder(const struct stat& file);
// Whether /proc/locks could be read and shows no save's lock byte on the file.
bool NoSaveInLocks(const struct stat& file);

// Whether a process other than this descriptor's holder has the file open or
// mapped, as far as /proc shows. ownFd is left out of our own descriptors.
bool OtherProcessHolds(const struct stat& file, int ownFd);
// The first such process's id, 0 when there is none.
pid_t OtherProcessHolder(const struct stat& file, int ownFd);

} // namespace quenz

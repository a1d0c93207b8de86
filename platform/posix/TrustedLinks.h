#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace quenz {

// A file opened by its name in a folder held open, every link on the way
// (in the folders as at the name itself) followed only where the kernel's
// rule for shared folders (fs.protected_symlinks) would: the link belongs to
// us, to the folder's owner or to the file it leads to, or nobody but the
// folder's owner may write the folder. Every later step works on these
// descriptors, so a name swapped meanwhile cannot redirect a write.
struct OpenedFile {
    int fd = -1;
    int dirFd = -1;
    std::string name;         // the file's name in dirFd
    std::filesystem::path at; // as given, a link at its last name replaced by its target
    int error = 0;            // errno when fd < 0
    bool linkRefused = false;
    struct stat status {}; // when fd < 0, what the name was when looked at, if anything
};
// flags for openat(); O_NOFOLLOW is added. On failure both descriptors are closed.
OpenedFile OpenFollowingTrustedLinks(const std::filesystem::path& path, int flags);

} // namespace quenz

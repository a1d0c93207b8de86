/*
 * Locates and opens the folder that holds copies of in-place saves, for the saver or for another
 * account whose home is given. Both openers hand their descriptor to one ownership check, so the
 * caller gets either a folder that passed it or -1 with errno set.
 */
#include "platform/posix/StateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

std::filesystem::path StateFolderPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is ignored, so the result never depends on the working directory.
    if (state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "quenzcalib";
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr && home[0] == '/' ? home : "";
    if (folder.empty()) {
        if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir)
            folder = entry->pw_dir;
    }
    // OpenStateFolder turns the empty path into ENOENT.
    if (folder.empty())
        return {};
    return std::filesystem::path(folder) / ".local" / "state" / "quenzcalib";
}

namespace {

// Only the account's own, and closed to everyone else: names in it are the
// account's to give.
int KeptTo(int fd, uid_t uid)
{
    struct stat status {};
    // A negative fd passes through with its errno untouched. Only the write bits count: 0755
    // passes, 0775 is refused.
    if (fd >= 0 && (::fstat(fd, &status) != 0 || status.st_uid != uid ||
                    (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace

int OpenStateFolderOf(const std::filesystem::path& home, uid_t uid)
{
    int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* part : {".local", "state", "quenzcalib"}) {
        if (fd < 0)
            return -1;
        const int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may overwrite errno, and the next round or KeptTo hands this one to the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return KeptTo(fd, uid);
}

int OpenStateFolder(bool create)
{
    const std::filesystem::path path = StateFolderPath();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (create) {
        // The folders on the way are the account's own: made 0700 as the
        // standard for them asks, left as they are when they exist.
        std::filesystem::path made;
        for (const auto& part : path) {
            made /= part;
            // The first part is "/", which already exists, so EEXIST has to count as success.
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return -1;
        }
    }
    const int parentFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return -1;
    // Only the last name must not be a link; the folders above it may be.
    const int fd = ::openat(parentFd, path.filename().c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(parentFd);
    errno = error;
    return KeptTo(fd, ::geteuid());
}

} // namespace quenz

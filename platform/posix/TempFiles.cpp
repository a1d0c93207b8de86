/*
 * Supplies the temporary files of a save with random names, links unnamed files into a folder and
 * clears out leftovers. RemoveLeftoverTemps relies on IsLeftoverTempName to recognise what
 * RandomTempName produced for the same base name.
 */
#include "platform/posix/TempFiles.h"

#include "platform/TempNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

namespace {

std::uint32_t RandomNumber()
{
    std::uint32_t value = 0;
    // GRND_NONBLOCK makes this fail rather than wait when the kernel's pool is not ready yet;
    // random_device then supplies the number.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    return std::random_device{}();
}

} // namespace

std::string RandomTempName(const std::string& baseName)
{
    return TempName(baseName, RandomNumber());
}

void RemoveLeftoverTemps(int dirFd, const std::string& baseName)
{
    // A separate descriptor is listed because closedir closes the one given to fdopendir, while
    // dirFd stays the caller's.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status {};
        if (IsLeftoverTempName(std::string_view(entry->d_name), baseName) &&
            ::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

bool LinkUnnamed(int fd, int dirFd, const std::string& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc form does not.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    // A taken name ends the attempt at once, which also leaves EEXIST in errno for the caller.
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST &&
            ::linkat(AT_FDCWD, procPath.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0);
}

} // namespace quenz

/*
 * Makes one open file's extended attributes match another's, working on descriptors throughout so
 * that no path is looked up again. CopyAttributes lists the names on both files before it changes
 * either, sets the source's values on the target except for the copy mark, then removes names the
 * source lacks. It stops at the first failure, and whatever was changed by then stays changed.
 */
#include "platform/posix/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>

namespace quenz {

namespace {

bool ListAttributes(int fd, std::string& names)
{
    // Measuring and reading are separate calls, so a list that grows in between can fail with
    // ERANGE and is measured again; one that shrinks is cut to the bytes really read.
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP; // the file system has none to lose
        }
        names.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(fd, names.data(), std::size_t(size));
        if (got >= 0) {
            names.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Calls visit with each name of a list as flistxattr gives it, NUL-separated.
template <typename Visit> bool EveryName(const std::string& names, Visit visit)
{
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        if (!visit(names.c_str() + at))
            return false;
        if (names.find('\0', at) == std::string::npos)
            break;
    }
    return true;
}

bool HasName(const std::string& names, const char* name)
{
    // The visit answers false on a match, so a walk cut short means the name was found.
    return !EveryName(names, [name](const char* listed) { return std::strcmp(listed, name) != 0; });
}

} // namespace

bool CopyAttributes(int from, int to)
{
    std::string wanted;
    std::string present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present))
        return false;
    std::string value;
    const bool copied = EveryName(wanted, [&](const char* name) {
        if (std::strcmp(name, kCopyMarkAttribute) == 0)
            return true;
        ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(std::size_t(size));
        size = ::fgetxattr(from, name, value.data(), std::size_t(size));
        return size >= 0 && ::fsetxattr(to, name, value.data(), std::size_t(size), 0) == 0;
    });
    return copied && EveryName(present, [&](const char* name) {
               return HasName(wanted, name) || ::fremovexattr(to, name) == 0;
           });
}

} // namespace quenz

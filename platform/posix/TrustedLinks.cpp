/*
 * Opens a file by walking its symbolic links by hand instead of leaving that to the kernel. Each
 * round opens the folder of the current name and looks at the name in it; a link is recorded and
 * its target becomes the next name. Once something other than a link is reached, the recorded
 * links are judged against it, and again against the descriptor finally opened.
 */
#include "platform/posix/TrustedLinks.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quenz {

namespace {

// A link met on the way, judged once the file it leads to is known.
struct LinkStep {
    // The link's own owner, and the status of the folder it was found in.
    uid_t owner;
    struct stat folder;
};

// In a folder of mode 1777 owned by root, a link of user 1001 to a file of user 1000 is refused
// when user 1000 opens it: no owner matches and others may write the folder.
bool Trusted(const LinkStep& link, const struct stat& file)
{
    return link.owner == ::geteuid() || link.owner == link.folder.st_uid ||
           link.owner == file.st_uid || (link.folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

constexpr int kMaxLinks = 40; // the kernel's own limit

} // namespace

OpenedFile OpenFollowingTrustedLinks(const std::filesystem::path& path, int flags)
{
    OpenedFile opened;
    std::vector<LinkStep> links;
    std::filesystem::path next = path;
    // The error comes in as a value, so the close cannot change it. The result is moved out, so
    // callers must return at once.
    auto fail = [&](int error) {
        if (opened.dirFd >= 0)
            ::close(opened.dirFd);
        opened.dirFd = -1;
        opened.error = error;
        return std::move(opened);
    };
    for (;;) {
        if (next.empty())
            return fail(ENOENT);
        std::filesystem::path folder = next.parent_path();
        opened.name = next.filename().native();
        if (opened.name.empty() || opened.name == "." || opened.name == "..")
            return fail(EISDIR);
        if (folder.empty())
            folder = ".";
        // The previous round's folder is released here, so only one stays open however long the
        // chain is.
        if (opened.dirFd >= 0)
            ::close(opened.dirFd);
        opened.dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat folderStatus {};
        if (opened.dirFd < 0 || ::fstat(opened.dirFd, &folderStatus) != 0)
            return fail(errno);
        opened.at = folder / opened.name;
        struct stat named {};
        if (::fstatat(opened.dirFd, opened.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno);
        if (!S_ISLNK(named.st_mode)) {
            for (const LinkStep& link : links) {
                if (!Trusted(link, named)) {
                    opened.linkRefused = true;
                    return fail(ELOOP);
                }
            }
            // What was looked at tells a failed open who holds the file.
            opened.status = named;
            break;
        }
        if (int(links.size()) >= kMaxLinks)
            return fail(ELOOP);
        links.push_back({named.st_uid, folderStatus});
        // The spare byte reveals a link that grew: for a size of 10 the buffer holds 11, and an
        // answer of 11 may be cut short, so it is refused. A reported size of 0 falls back to
        // PATH_MAX.
        std::string target(std::size_t(named.st_size > 0 ? named.st_size : PATH_MAX) + 1, '\0');
        const ssize_t size =
            ::readlinkat(opened.dirFd, opened.name.c_str(), target.data(), target.size());
        if (size < 0 || std::size_t(size) >= target.size())
            return fail(size < 0 ? errno : ELOOP);
        target.resize(std::size_t(size));
        // A relative target counts from the link's folder: "../c" found in /a/b leads to
        // /a/b/../c.
        next = target.starts_with('/') ? std::filesystem::path(target) : folder / target;
    }
    // A name swapped after the look above is no longer what was judged: the
    // open refuses a link, and the file must be the one looked at.
    const int fd = ::openat(opened.dirFd, opened.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    if (::fstat(fd, &opened.status) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (!links.empty()) {
        // The file behind the name may have changed since the look, and with it the owner the
        // verdict depends on.
        for (const LinkStep& link : links) {
            if (!Trusted(link, opened.status)) {
                ::close(fd);
                opened.linkRefused = true;
                return fail(ELOOP);
            }
        }
    }
    opened.fd = fd;
    return opened;
}

} // namespace quenz

#include "platform/posix/TrustedLinks.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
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

bool AllTrusted(const std::vector<LinkStep>& links, const struct stat& file)
{
    for (const LinkStep& link : links) {
        if (!Trusted(link, file))
            return false;
    }
    return true;
}

constexpr int kMaxLinks = 40; // the kernel's own limit

// A path that names a folder rather than a file in one: "a/", "a/.", "..".
bool NamesFolder(std::string_view text)
{
    const std::string_view last = text.substr(text.rfind('/') + 1);
    return last.empty() || last == "." || last == "..";
}

// The names of text, pushed so that the first one comes off the back first.
void PushNames(std::string_view text, std::vector<std::string>& pending)
{
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t slash = text.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (begin < end)
            pending.emplace_back(text.substr(begin, end - begin));
        end = slash == std::string_view::npos ? 0 : slash;
    }
}

// Opens name as itself, a link included. A folder on the way is asked for
// as one, so that a folder waiting to be automounted is mounted as a walk
// through it would.
int OpenName(int folderFd, const std::string& name, bool onTheWay)
{
    constexpr int kFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    const int fd = onTheWay ? ::openat(folderFd, name.c_str(), kFlags | O_DIRECTORY) : -1;
    if (fd >= 0 || (onTheWay && errno != ENOTDIR))
        return fd;
    return ::openat(folderFd, name.c_str(), kFlags);
}

// Where the link opened as linkFd leads; 0 or the errno.
int ReadLink(int linkFd, const struct stat& link, std::string& target)
{
    target.assign(std::size_t(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
    const ssize_t size = ::readlinkat(linkFd, "", target.data(), target.size());
    if (size < 0)
        return errno;
    if (std::size_t(size) >= target.size())
        return ELOOP;
    target.resize(std::size_t(size));
    return target.empty() ? ENOENT : 0;
}

} // namespace

OpenedFile OpenFollowingTrustedLinks(const std::filesystem::path& path, int flags)
{
    OpenedFile opened;
    std::vector<LinkStep> links;
    // Walked one name at a time from descriptors, as the kernel walks it, so
    // that a link anywhere on the way, not only the last, meets the rule.
    int folderFd = -1; // O_PATH: passing through needs search permission only
    auto fail = [&](int error) {
        if (folderFd >= 0)
            ::close(folderFd);
        if (opened.dirFd >= 0)
            ::close(opened.dirFd);
        opened.dirFd = -1;
        opened.error = error;
        return std::move(opened);
    };
    const std::string& text = path.native();
    if (text.empty())
        return fail(ENOENT);
    if (NamesFolder(text))
        return fail(EISDIR);
    // Shown as given, a link at the last name replaced by where it leads.
    std::filesystem::path shown = path;
    std::vector<std::string> pending;
    PushNames(text, pending);
    folderFd = ::open(text.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(errno);
    struct stat named {};
    for (;;) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        const int fd = OpenName(folderFd, name, !last);
        if (fd < 0 || ::fstat(fd, &named) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return fail(error);
        }
        if (!S_ISLNK(named.st_mode)) {
            if (!last && S_ISDIR(named.st_mode)) {
                ::close(folderFd);
                folderFd = fd;
                continue;
            }
            ::close(fd);
            if (!last)
                return fail(ENOTDIR);
            opened.name = name;
            break;
        }
        struct stat folderStatus {};
        std::string target;
        int error = int(links.size()) >= kMaxLinks ? ELOOP : 0;
        if (error == 0)
            error = ::fstat(folderFd, &folderStatus) != 0 ? errno : ReadLink(fd, named, target);
        ::close(fd);
        if (error != 0)
            return fail(error);
        links.push_back({named.st_uid, folderStatus});
        if (last) {
            if (NamesFolder(target))
                return fail(EISDIR);
            shown = target.starts_with('/') ? std::filesystem::path(target)
                                            : shown.parent_path() / target;
        }
        if (target.starts_with('/')) {
            ::close(folderFd);
            folderFd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folderFd < 0)
                return fail(errno);
        }
        PushNames(target, pending);
    }
    if (!AllTrusted(links, named)) {
        opened.linkRefused = true;
        return fail(ELOOP);
    }
    // What was looked at tells a failed open who holds the file.
    opened.status = named;
    std::filesystem::path folder = shown.parent_path();
    opened.at = (folder.empty() ? std::filesystem::path(".") : folder) / opened.name;
    opened.dirFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.dirFd < 0)
        return fail(errno);
    ::close(folderFd);
    folderFd = -1;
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
    if (!AllTrusted(links, opened.status)) {
        ::close(fd);
        opened.linkRefused = true;
        return fail(ELOOP);
    }
    opened.fd = fd;
    return opened;
}

} // namespace quenz

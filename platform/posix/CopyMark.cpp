// The mark an in-place save leaves on the file while its copy is in the
// saver's state folder, out of every other account's sight.

#include "platform/posix/FileAttributes.h"
#include "platform/posix/FileReservation.h"
#include "platform/posix/StateFolder.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace quenz {

namespace {

constexpr std::size_t kMarkLimit = 512;

std::optional<uid_t> UidOf(const std::string& account)
{
    uid_t uid = 0;
    const char* end = account.data() + account.size();
    const auto [at, error] = std::from_chars(account.data(), end, uid);
    if (account.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return uid;
}

} // namespace

bool FileReservation::markCopy(std::string_view mark)
{
    return fd_ >= 0 && !looking_ &&
           ::fsetxattr(fd_, kCopyMarkAttribute, mark.data(), mark.size(), 0) == 0 &&
           ::fsync(fd_) == 0;
}

std::optional<std::string> FileReservation::copyMark()
{
    if (fd_ < 0)
        return std::nullopt;
    std::string mark(kMarkLimit, '\0');
    // A look holds the file through O_PATH, which the f*xattr calls refuse.
    const std::string through = "/proc/self/fd/" + std::to_string(fd_);
    const ssize_t got =
        looking_ ? ::getxattr(through.c_str(), kCopyMarkAttribute, mark.data(), mark.size())
                 : ::fgetxattr(fd_, kCopyMarkAttribute, mark.data(), mark.size());
    if (got < 0 && errno == ERANGE)
        return std::string(); // no mark of ours is that long: one leading nowhere
    if (got < 0)
        return std::nullopt; // none, or a file system without them
    mark.resize(std::size_t(got));
    return mark;
}

bool FileReservation::removeCopyMark()
{
    if (fd_ < 0 || looking_)
        return false;
    if (::fremovexattr(fd_, kCopyMarkAttribute) != 0)
        return errno == ENODATA;
    return ::fsync(fd_) == 0;
}

MarkedFolder FileReservation::markedFolder(const std::string& account)
{
    MarkedFolder found{MarkedFolder::Reach::Refused, {}, account};
    found.folder.stateFolder = true;
    const std::optional<uid_t> uid = UidOf(account);
    const passwd* entry = uid ? ::getpwuid(*uid) : nullptr;
    if (entry == nullptr) {
        // No such account, so no state folder: root knows no copy is there.
        if (::geteuid() == 0)
            found.reach = MarkedFolder::Reach::Missing;
        return found;
    }
    found.account = entry->pw_name;
    if (*uid == ::geteuid()) {
        // The account's own: where its own saves put their copies, even
        // under $XDG_STATE_HOME.
        found.folder.path = StateFolderPath();
        for (const CopyFolder& folder : copyFolders()) {
            if (folder.stateFolder) {
                found.folder = folder;
                found.reach = MarkedFolder::Reach::Opened;
                return found;
            }
        }
        const int fd = OpenStateFolder(false);
        if (fd >= 0)
            ::close(fd); // there after all: made since
        found.reach =
            fd < 0 && errno == ENOENT ? MarkedFolder::Reach::Missing : MarkedFolder::Reach::Refused;
        return found;
    }
    const std::filesystem::path home = entry->pw_dir != nullptr ? entry->pw_dir : "";
    if (home.is_relative())
        return found;
    found.folder.path = home / ".local" / "state" / "quenzcalib";
    // Another account's copies are only root's to read.
    if (::geteuid() != 0)
        return found;
    if (!markedFolder_) {
        markedFd_ = OpenStateFolderOf(home, *uid);
        if (markedFd_ < 0) {
            if (errno == ENOENT)
                found.reach = MarkedFolder::Reach::Missing;
            return found;
        }
        markedFolder_.emplace(markedFd_, status_, *uid);
    }
    found.folder.folder = &*markedFolder_;
    found.reach = MarkedFolder::Reach::Opened;
    return found;
}

} // namespace quenz

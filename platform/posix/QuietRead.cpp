#include "platform/QuietRead.h"

#include "platform/posix/OsErrorText.h"
#include "platform/posix/TrustedLinks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

namespace {

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The same links the save follows, and no others: a planted link must not
// show another file's values either.
OpenedFile OpenForReading(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO put where the file should be must not hang the window.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK;
    OpenedFile opened = OpenFollowingTrustedLinks(path, kFlags | O_NOATIME);
    // O_NOATIME is the owner's privilege only.
    if (opened.fd < 0 && opened.error == EPERM && !opened.linkRefused)
        opened = OpenFollowingTrustedLinks(path, kFlags);
    if (opened.dirFd >= 0)
        ::close(opened.dirFd);
    return opened;
}

// What a save would say of the file that did not open; empty for a failure
// of the system's.
std::string ReasonFor(const OpenedFile& opened, bool missing)
{
    if (opened.linkRefused)
        return std::string(kLinkRefusedReason);
    if (missing)
        return std::string(kFileMissingReason);
    switch (opened.error) {
    case EISDIR:
    case ENXIO:  // a socket
    case ENODEV: // a device without its driver
        return std::string(kNotRegularReason);
    case EACCES:
    case EPERM:
        return std::string(kNotReadableReason);
    case EWOULDBLOCK:
        return std::string(kHeldOpenReason);
    default:
        return {};
    }
}

// Reads rather than maps: another program may shorten the file meanwhile.
// At most limit bytes, and one more to know the file goes on.
bool ReadPrefix(int fd, std::string& bytes, std::size_t expected, std::size_t limit, bool& cut)
{
    bytes.resize(std::min(expected, limit) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit) {
                bytes.resize(limit);
                cut = true;
                return true;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got == 0) {
            bytes.resize(done);
            return true;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(got);
    }
}

} // namespace

QuietRead ReadFileQuietly(const std::filesystem::path& path, std::size_t limit)
{
    limit = std::min(limit, kQuietReadLimit);
    QuietRead result;
    const OpenedFile opened = OpenForReading(path);
    const Descriptor fd(opened.fd);
    if (fd.get() < 0) {
        const int error = opened.error;
        const bool missing =
            !opened.linkRefused && (error == ENOENT || error == ENOTDIR || error == ELOOP);
        result.state = missing ? ReadState::Missing : ReadState::Unreadable;
        result.error = opened.linkRefused ? std::string(kLinkRefusedReason) : OsErrorText(error);
        result.busy = error == EWOULDBLOCK || error == EAGAIN; // under a save's lease
        result.reason = ReasonFor(opened, missing);
        return result;
    }
    const struct stat& status = opened.status;
    if (!S_ISREG(status.st_mode)) {
        result.state = ReadState::Unreadable;
        result.error = OsErrorText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        result.reason = kNotRegularReason;
        return result;
    }
    if (!ReadPrefix(fd.get(), result.bytes, std::size_t(status.st_size), limit, result.cut)) {
        result.state = ReadState::Unreadable;
        result.error = OsErrorText(errno);
        result.bytes.clear();
        result.cut = false;
        return result;
    }
    result.state = ReadState::Read;
    return result;
}

} // namespace quenz

#include "platform/QuietRead.h"

#include "platform/posix/OsErrorText.h"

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

int OpenForReading(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO put where the file should be must not hang the window.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), kFlags | O_NOATIME);
    // O_NOATIME is the owner's privilege only.
    return fd < 0 && errno == EPERM ? ::open(path.c_str(), kFlags) : fd;
}

// Reads rather than maps: another program may shorten the file meanwhile.
// expected is the size fstat gave; the file may have grown since.
bool ReadAll(int fd, std::string& bytes, std::size_t expected)
{
    bytes.resize(expected + 1); // one more, to see the end in the same call
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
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

QuietRead ReadFileQuietly(const std::filesystem::path& path)
{
    QuietRead result;
    const Descriptor fd(OpenForReading(path));
    if (fd.get() < 0) {
        const int error = errno;
        result.state =
            error == ENOENT || error == ENOTDIR ? ReadState::Missing : ReadState::Unreadable;
        result.error = OsErrorText(error);
        return result;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        result.state = ReadState::Unreadable;
        result.error = OsErrorText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return result;
    }
    if (!ReadAll(fd.get(), result.bytes, std::size_t(status.st_size))) {
        result.state = ReadState::Unreadable;
        result.error = OsErrorText(errno);
        result.bytes.clear();
        return result;
    }
    result.state = ReadState::Read;
    return result;
}

} // namespace quenz

#include "platform/posix/WholeIo.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace quenz {

namespace {

// One loop for every kind of transfer: transfer moves what it can from done
// bytes on and returns the system's answer.
template <typename Transfer> bool Whole(std::size_t size, Transfer transfer, int endError)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            if (moved == 0)
                errno = endError;
            return false;
        }
        done += std::size_t(moved);
    }
    return true;
}

} // namespace

bool ReadWholeAt(int fd, char* data, std::size_t size, std::int64_t offset)
{
    return Whole(
        size,
        [&](std::size_t done) {
            return ::pread(fd, data + done, size - done, off_t(offset + std::int64_t(done)));
        },
        EIO);
}

bool WriteWholeAt(int fd, const char* data, std::size_t size, std::int64_t offset)
{
    return Whole(
        size,
        [&](std::size_t done) {
            return ::pwrite(fd, data + done, size - done, off_t(offset + std::int64_t(done)));
        },
        ENOSPC);
}

bool WriteWhole(int fd, const char* data, std::size_t size)
{
    return Whole(
        size, [&](std::size_t done) { return ::write(fd, data + done, size - done); }, ENOSPC);
}

} // namespace quenz

/*
 * Turns system calls that may transfer only part of a request into complete reads, writes and
 * copies. The three read and write functions differ only in the call they hand to Whole, which
 * repeats it until the size is reached or an error stops it. CopyBytes has its own loop and uses
 * the write functions when it has to copy through a buffer.
 */
#include "platform/posix/WholeIo.h"

#include <algorithm>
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
        // Nothing was moved, so the same request is repeated with done unchanged.
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            // A return of 0 sets no errno, so the caller's endError gives the reason: EIO for a
            // read past the end, ENOSPC for a write.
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

std::int64_t CopyBytes(int from, std::int64_t fromOffset, int to, std::int64_t* toOffset,
                       std::int64_t length)
{
    bool inKernel = true;
    std::int64_t done = 0;
    char spare[64 * 1024];
    while (done < length) {
        // Each request is capped at 1 GiB, so 2.5 GiB takes at least three rounds.
        const auto want = std::size_t(std::min<std::int64_t>(length - done, 1 << 30));
        ssize_t got = 0;
        if (inKernel) {
            // The kernel advances these local offsets, not the caller's. Progress is booked at the
            // bottom of the loop, the same way for both kinds of copy.
            off_t in = off_t(fromOffset + done);
            off_t out = toOffset != nullptr ? off_t(*toOffset) : 0;
            got = ::copy_file_range(from, &in, to, toOffset != nullptr ? &out : nullptr, want, 0);
            if (got < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                // The switch is for good, and as done is kept, the buffer carries on where the
                // kernel stopped.
                inKernel = false;
                continue;
            }
        } else {
            got = ::pread(from, spare, std::min(want, sizeof spare), off_t(fromOffset + done));
            if (got > 0 &&
                !(toOffset != nullptr ? WriteWholeAt(to, spare, std::size_t(got), *toOffset)
                                      : WriteWhole(to, spare, std::size_t(got)))) {
                return -1;
            }
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // The source ended early; the caller sees it from a result smaller than length.
        if (got == 0)
            break;
        done += got;
        // Moves with every round, so after a failure it still tells how far the completed rounds
        // came.
        if (toOffset != nullptr)
            *toOffset += got;
    }
    return done;
}

} // namespace quenz

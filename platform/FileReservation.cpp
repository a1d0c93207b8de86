#include "platform/FileReservation.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quenz {

namespace {

Availability FromOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return Availability::Missing;
    case EISDIR:
        return Availability::NotRegular;
    case EAGAIN:
    case ETXTBSY:
        return Availability::InUse;
    default: // EACCES, EROFS, EPERM and whatever else refuses a read-write open
        return Availability::NotWritable;
    }
}

// A broken lease is announced with SIGIO, whose default action ends the
// process. Leave a handler the application installed alone.
void IgnoreLeaseSignal()
{
    struct sigaction current {};
    if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGIO, &ignore, nullptr);
    }
}

} // namespace

FileReservation::FileReservation(const std::filesystem::path& path)
{
    char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        availability_ = errno == EACCES ? Availability::NotWritable : Availability::Missing;
        return;
    }
    target_ = resolved;
    std::free(resolved);

    // O_NONBLOCK: a FIFO must not wait for a writer, and a file under someone
    // else's lease must fail at once instead of waiting for it to be released.
    const int fd = ::open(target_.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        availability_ = FromOpenError(errno);
        return;
    }
    if (::fstat(fd, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        ::close(fd);
        availability_ = Availability::NotRegular;
        return;
    }
    // Root may open a read-only file for writing; the file's own bits decide.
    if ((status_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        availability_ = Availability::NotWritable;
        return;
    }
    IgnoreLeaseSignal();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        const int error = errno;
        ::close(fd);
        // EACCES: only the owner may take a lease. Without it we could neither
        // tell whether the consuming program has the file open nor keep its
        // owner on replacement, so such a file counts as unavailable.
        availability_ = error == EACCES ? Availability::OtherOwner : Availability::InUse;
        return;
    }
    fd_ = fd;
    availability_ = Availability::Available;
}

FileReservation::FileReservation(FileReservation&& other) noexcept
    : fd_(other.fd_), availability_(other.availability_), target_(std::move(other.target_)),
      status_(other.status_)
{
    other.fd_ = -1;
}

FileReservation::~FileReservation()
{
    release();
}

bool FileReservation::stillExclusive() const
{
    if (fd_ < 0 || ::fcntl(fd_, F_GETLEASE) != F_WRLCK) {
        return false;
    }
    struct stat now {};
    return ::stat(target_.constData(), &now) == 0 && now.st_dev == status_.st_dev &&
           now.st_ino == status_.st_ino;
}

void FileReservation::release()
{
    if (fd_ >= 0) {
        // Closing drops the lease; an opener waiting for it goes on.
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace quenz

#pragma once

#include <QByteArray>
#include <filesystem>
#include <sys/stat.h>

namespace quenz {

// Why a file can or cannot be reserved. Every value but Available means the
// user is told the file is missing or in use.
enum class Availability {
    Available,
    Missing,     // nothing at the path, or a dangling link
    NotRegular,  // a folder, FIFO, device...
    NotWritable, // no write permission, read-only file system, no write bit
    InUse,       // another process has it open or holds a lease on it
    OtherOwner,  // owned by another user, so whether it is in use cannot be told
};

// Keeps a file to ourselves from the availability test to the write: one
// descriptor carrying a write lease, which the kernel breaks as soon as another
// process opens or truncates the file. Hold it for milliseconds only; another
// opener waits in open() until we release. Read through fd(): opening the path
// again, even from this process, would break our own lease.
class FileReservation {
public:
    explicit FileReservation(const std::filesystem::path& path);
    ~FileReservation();
    FileReservation(FileReservation&& other) noexcept;
    FileReservation& operator=(FileReservation&&) = delete;
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    Availability availability() const { return availability_; }
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The path with every link resolved: the name the new content replaces.
    const QByteArray& target() const { return target_; }
    // The reserved file as it was when reserved.
    const struct stat& status() const { return status_; }

    // True while the lease is unbroken and the path still names the reserved
    // file, i.e. nobody opened it and nobody renamed another file over it.
    bool stillExclusive() const;

    void release();

private:
    int fd_ = -1;
    Availability availability_ = Availability::Missing;
    QByteArray target_;
    struct stat status_ {};
};

} // namespace quenz

#include "platform/posix/FileReservation.h"

#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/FileHolders.h"
#include "platform/posix/OsErrorText.h"
#include "platform/posix/StateFolder.h"

#include <cerrno>
#include <csignal>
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

FileReservation::FileReservation(const std::filesystem::path& path, const WriteSeams& seams)
    : seams_(seams)
{
    // Looked at before it is opened for writing: that open breaks a lease
    // another program holds even where the save is then refused, and it
    // would open a device or a FIFO.
    OpenedFile opened = OpenFollowingTrustedLinks(path, O_PATH);
    if (opened.fd < 0) {
        availability_ =
            opened.linkRefused ? Availability::LinkRefused : FromOpenError(opened.error);
        reason_ = ReasonFor(availability_, false);
        return;
    }
    ::close(opened.fd);
    dirFd_ = opened.dirFd;
    name_ = std::move(opened.name);
    target_ = std::move(opened.at);
    status_ = opened.status;
    int fd = -1;
    auto refuse = [&](Availability why, std::string reason) {
        if (fd >= 0)
            ::close(fd);
        ::close(dirFd_);
        dirFd_ = -1;
        if (stateFd_ >= 0)
            ::close(stateFd_);
        stateFd_ = -1;
        availability_ = why;
        reason_ = std::move(reason);
    };
    auto heldBy = [](pid_t holder) { return HeldBy(holder); };
    if (!S_ISREG(status_.st_mode)) {
        refuse(Availability::NotRegular, std::string(kNotRegularReason));
        return;
    }
    // Root may open a read-only file for writing; the file's own bits decide.
    if ((status_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        refuse(Availability::NotWritable, std::string(kReadOnlyFileReason));
        return;
    }
    // Only a lease holder is disturbed by our open; a lease taken between
    // this look and the open is broken as before, and given way to.
    if (std::optional<std::string> holder = LeaseOrSaveHolder(status_)) {
        refuse(Availability::InUse, std::move(*holder));
        return;
    }
    // O_NONBLOCK: a file under someone else's lease fails at once instead
    // of waiting for it to be released.
    fd = ::openat(dirFd_, name_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const Availability why = FromOpenError(error);
        refuse(why, why == Availability::InUse ? HolderFromLocks(status_)
                                               : ReasonFor(why, error == EROFS));
        return;
    }
    struct stat opening {};
    if (::fstat(fd, &opening) != 0 || opening.st_dev != status_.st_dev ||
        opening.st_ino != status_.st_ino) {
        // Another file put at the name since the look: someone is at work on it.
        refuse(Availability::InUse, std::string(kHeldOpenReason));
        return;
    }
    status_ = opening;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSaveLockByte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        saveLocked_ = true;
    } else if (errno == EAGAIN || errno == EACCES) {
        // A save's lock belongs to no process (the kernel says -1); one that
        // does is a program's own lock over the whole file, a reader's.
        struct flock found = lock;
        const bool program =
            ::fcntl(fd, F_OFD_GETLK, &found) == 0 && found.l_type != F_UNLCK && found.l_pid > 0;
        refuse(Availability::InUse, program ? heldBy(found.l_pid) : std::string(kBeingSavedReason));
        return;
    } // else a file system without such locks: a copy found cannot be judged
    IgnoreLeaseSignal();
    const int leased = seams.setLease ? seams.setLease(fd) : ::fcntl(fd, F_SETLEASE, F_WRLCK);
    if (leased == 0) {
        leased_ = true;
    } else if (errno == EAGAIN) {
        // another descriptor is open, ours aside
        refuse(Availability::InUse, heldBy(OtherProcessHolder(status_, fd)));
        return;
    } else if (const pid_t holder = OtherProcessHolder(status_, fd); holder != 0) {
        // EACCES: not the owner; EINVAL, ENOSYS...: a file system without
        // leases. The save can then only rewrite the file in place.
        refuse(Availability::InUse, heldBy(holder));
        return;
    }
    // A folder closed to us takes neither a new file nor the copy of an
    // in-place save: the copy goes to our own state folder.
    if (::faccessat(dirFd_, ".", W_OK, AT_EACCESS) != 0) {
        stateFd_ = OpenStateFolder(true);
        if (stateFd_ < 0) {
            refuse(Availability::NotWritable, std::string(kFolderNotWritableReason));
            return;
        }
    }
    fd_ = fd;
    shown_ = ShownPath(target_);
    availability_ = Availability::Available;
}

FileReservation::FileReservation(const std::filesystem::path& path, LookOnly) : looking_(true)
{
    OpenedFile opened = OpenFollowingTrustedLinks(path, O_PATH);
    if (opened.fd >= 0 && !S_ISREG(opened.status.st_mode)) {
        ::close(opened.fd);
        ::close(opened.dirFd);
        opened.fd = -1;
    }
    if (opened.fd < 0)
        return; // nothing a save could have left half written
    fd_ = opened.fd;
    dirFd_ = opened.dirFd;
    name_ = std::move(opened.name);
    target_ = std::move(opened.at);
    status_ = opened.status;
    shown_ = ShownPath(target_);
    availability_ = Availability::Available;
}

void FileReservation::refresh()
{
    struct stat now {};
    if (fd_ >= 0 && ::fstat(fd_, &now) == 0)
        status_ = now;
}

FileReservation::~FileReservation()
{
    release();
}

bool FileReservation::leaseUnbroken() const
{
    return fd_ >= 0 && (!leased_ || ::fcntl(fd_, F_GETLEASE) == F_WRLCK);
}

bool FileReservation::seesEveryOpener() const
{
    return leased_ || ::geteuid() == 0;
}

// The uid, not the name: it is what a sticky folder keeps a name to.
std::string FileReservation::saverTag() const
{
    return std::to_string(::geteuid());
}

bool FileReservation::stillExclusive() const
{
    if (!leaseUnbroken()) {
        return false;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0 || held.st_size != status_.st_size ||
        held.st_mtim.tv_sec != status_.st_mtim.tv_sec ||
        held.st_mtim.tv_nsec != status_.st_mtim.tv_nsec) {
        return false;
    }
    if (::fstatat(dirFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != status_.st_dev || named.st_ino != status_.st_ino) {
        return false;
    }
    return leased_ || !OtherProcessHolds(status_, fd_);
}

void FileReservation::release()
{
    if (fd_ >= 0) {
        // Closing drops the lease; an opener waiting for it goes on.
        ::close(fd_);
        fd_ = -1;
    }
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
    if (stateFd_ >= 0) {
        ::close(stateFd_);
        stateFd_ = -1;
    }
    if (lookFd_ >= 0) {
        ::close(lookFd_);
        lookFd_ = -1;
    }
    if (readFd_ >= 0) {
        ::close(readFd_);
        readFd_ = -1;
    }
    markedFolder_.reset();
    if (markedFd_ >= 0) {
        ::close(markedFd_);
        markedFd_ = -1;
    }
    file_.reset();
    folder_.reset();
    stateFolder_.reset();
    copyFolders_.clear();
}

SaveFile& FileReservation::file()
{
    if (!file_ && looking_) {
        // Late, as a program's lease breaks at any open; without the access
        // time, which the consuming program may watch.
        constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
        readFd_ = ::openat(dirFd_, name_.c_str(), kFlags | O_NOATIME);
        if (readFd_ < 0 && errno == EPERM)
            readFd_ = ::openat(dirFd_, name_.c_str(), kFlags);
        struct stat opened {};
        if (readFd_ >= 0 && (::fstat(readFd_, &opened) != 0 || opened.st_dev != status_.st_dev ||
                             opened.st_ino != status_.st_ino)) {
            ::close(readFd_);
            readFd_ = -1;
        }
        file_.emplace(readFd_ >= 0 ? readFd_ : fd_, false); // O_PATH: every read fails
    }
    if (!file_) {
        file_.emplace(fd_, false);
        file_->syncSeam = seams_.syncFile;
    }
    return *file_;
}

SaveFolder& FileReservation::folder()
{
    if (!folder_)
        folder_.emplace(dirFd_, status_);
    return *folder_;
}

// The save's own folder first: the state folder when the file's folder
// cannot take the copy; then the other, where a save of another account may
// have left one.
std::span<const CopyFolder> FileReservation::copyFolders()
{
    if (!copyFolders_.empty() || fd_ < 0)
        return copyFolders_;
    const CopyFolder beside{&folder(), target_.parent_path(), false};
    if (stateFd_ < 0 && lookFd_ < 0)
        lookFd_ = OpenStateFolder(false);
    const int stateFd = stateFd_ >= 0 ? stateFd_ : lookFd_;
    if (stateFd >= 0)
        stateFolder_.emplace(stateFd, status_);
    if (stateFd_ >= 0)
        copyFolders_.push_back({&*stateFolder_, StateFolderPath(), true});
    copyFolders_.push_back(beside);
    if (stateFd_ < 0 && stateFd >= 0)
        copyFolders_.push_back({&*stateFolder_, StateFolderPath(), true});
    return copyFolders_;
}

bool FileReservation::matchReplacement(SaveFile& created)
{
    auto& replacement = static_cast<PosixFile&>(created);
    replacement.syncSeam = seams_.syncFile; // the seam stands in for syncing new content
    const int fd = replacement.fd();
    // Owner first: a change of owner clears set-id bits that fchmod then restores.
    if (::fchown(fd, status_.st_uid, status_.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(fd, uid_t(-1), status_.st_gid);
    }
    struct stat made {};
    return CopyAttributes(fd_, fd) && ::fchmod(fd, status_.st_mode & 07777) == 0 &&
           ::fstat(fd, &made) == 0 && made.st_uid == status_.st_uid &&
           made.st_gid == status_.st_gid && (made.st_mode & 07777) == (status_.st_mode & 07777);
}

// The file's group and mode, so that whoever shares the file can read the
// copy and roll it back.
void FileReservation::shareCopy(SaveFile& created)
{
    const int fd = static_cast<PosixFile&>(created).fd();
    if (::fchown(fd, ::geteuid() == 0 ? status_.st_uid : uid_t(-1), status_.st_gid) != 0) {
        // not a member of the file's group: the copy stays the saver's own
    }
    ::fchmod(fd, status_.st_mode & 0666);
}

void FileReservation::afterFirstWrite()
{
    if (seams_.afterFirstWrite)
        seams_.afterFirstWrite(*this);
}

void FileReservation::beforeCommit()
{
    if (seams_.beforeCommit)
        seams_.beforeCommit(*this);
}

} // namespace quenz

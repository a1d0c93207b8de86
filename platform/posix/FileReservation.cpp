#include "platform/posix/FileReservation.h"

#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/OsErrorText.h"
#include "platform/posix/SaveCopy.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

// The user's words for what kept the file from us.
std::string ReasonFor(Availability availability, int error)
{
    switch (availability) {
    case Availability::Missing:
        return std::string(kFileMissingReason);
    case Availability::NotRegular:
        return std::string(kNotRegularReason);
    case Availability::NotWritable:
        return std::string(error == EROFS ? kReadOnlyFileSystemReason : kReadOnlyFileReason);
    case Availability::InUse:
        return std::string(kHeldOpenReason);
    case Availability::LinkRefused:
        return std::string(kLinkRefusedReason);
    case Availability::Available:
        break;
    }
    return {};
}

// The byte every reservation locks with an open-file-description lock (an
// advisory one) for as long as it holds the file, so that a copy found
// beside the file while we hold it is no live save's. Far past the end of
// any real file: a reader that locks the bytes it reads never meets it, and
// on Linux flock() locks and these do not meet at all. Taking it neither
// opens the file again nor breaks our own lease.
constexpr off_t kSaveLockByte = std::numeric_limits<off_t>::max() - 1;

// The program's name as /proc shows it, empty when it does not.
std::string ProcessName(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64];
    const ssize_t got = ::read(fd, name, sizeof name);
    ::close(fd);
    std::string text(name, std::size_t(got > 0 ? got : 0));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::string HeldBy(pid_t holder)
{
    const std::string name = holder > 0 ? ProcessName(holder) : std::string();
    return name.empty() ? std::string(kHeldOpenReason)
                        : Format(kHeldOpenByReason, {name, std::to_string(holder)});
}

// Who keeps a file we could not even open, as /proc/locks tells without
// opening it (which would break their lease): another save, by its lock
// byte, or the holder of a lease.
std::string HolderFromLocks(const struct stat& file)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return std::string(kHeldOpenReason);
    const std::string saveByte = std::to_string(kSaveLockByte);
    bool saving = false;
    pid_t leaseHolder = 0;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, locks) > 0) {
        // id: type mode access pid major:minor:inode start end
        char type[16] = {};
        char start[32] = {};
        int pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu %31s", type, &pid, &major, &minor,
                        &inode, start) != 6 ||
            inode != file.st_ino || major != ::major(file.st_dev) ||
            minor != ::minor(file.st_dev)) {
            continue;
        }
        saving = saving || (std::strcmp(type, "OFDLCK") == 0 && saveByte == start);
        if (std::strcmp(type, "LEASE") == 0 && pid > 0)
            leaseHolder = pid_t(pid);
    }
    std::free(line);
    std::fclose(locks);
    return saving ? std::string(kBeingSavedReason) : HeldBy(leaseHolder);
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

bool IsNumber(const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Whether one of the process's descriptors, ownFd aside, is the file.
bool DescriptorsHold(int procFd, const char* pid, const struct stat& file, int ownFd, bool self)
{
    const std::string path = std::string(pid) + "/fd";
    const int fdDirFd = ::openat(procFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0)
        return false; // gone, or another user's: /proc does not show it
    DIR* fds = ::fdopendir(fdDirFd);
    if (fds == nullptr) {
        ::close(fdDirFd);
        return false;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (!IsNumber(entry->d_name) || (self && std::atoi(entry->d_name) == ownFd))
            continue;
        struct stat status {};
        if (::fstatat(fdDirFd, entry->d_name, &status, 0) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// Whether the process maps the file, which it may do with no descriptor left.
bool MapsHold(int procFd, const char* pid, const struct stat& file)
{
    const std::string path = std::string(pid) + "/maps";
    const int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FILE* maps = ::fdopen(fd, "r");
    if (maps == nullptr) {
        ::close(fd);
        return false;
    }
    bool holds = false;
    char* line = nullptr;
    size_t capacity = 0;
    while (!holds && ::getline(&line, &capacity, maps) > 0) {
        // address perms offset major:minor inode [path]
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3) {
            holds = inode == file.st_ino && major == ::major(file.st_dev) &&
                    minor == ::minor(file.st_dev);
        }
    }
    std::free(line);
    std::fclose(maps);
    return holds;
}

// A link met on the way, judged once the file it leads to is known.
struct LinkStep {
    uid_t owner;
    struct stat folder;
};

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
        std::string target(std::size_t(named.st_size > 0 ? named.st_size : PATH_MAX) + 1, '\0');
        const ssize_t size =
            ::readlinkat(opened.dirFd, opened.name.c_str(), target.data(), target.size());
        if (size < 0 || std::size_t(size) >= target.size())
            return fail(size < 0 ? errno : ELOOP);
        target.resize(std::size_t(size));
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

bool OtherProcessHolds(const struct stat& file, int ownFd)
{
    return OtherProcessHolder(file, ownFd) != 0;
}

pid_t OtherProcessHolder(const struct stat& file, int ownFd)
{
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return 0;
    DIR* processes = ::fdopendir(procFd);
    if (processes == nullptr) {
        ::close(procFd);
        return 0;
    }
    const pid_t self = ::getpid();
    pid_t holder = 0;
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsNumber(entry->d_name))
            continue;
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        const bool isSelf = pid == self;
        // Our own mappings of the file are none: it is read, never mapped.
        if (DescriptorsHold(procFd, entry->d_name, file, ownFd, isSelf) ||
            (!isSelf && MapsHold(procFd, entry->d_name, file))) {
            holder = pid;
            break;
        }
    }
    ::closedir(processes);
    return holder;
}

FileReservation::FileReservation(const std::filesystem::path& path, const WriteSeams& seams)
{
    // O_NONBLOCK: a FIFO must not wait for a writer, and a file under someone
    // else's lease must fail at once instead of waiting for it to be released.
    OpenedFile opened = OpenFollowingTrustedLinks(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (opened.fd < 0) {
        availability_ =
            opened.linkRefused ? Availability::LinkRefused : FromOpenError(opened.error);
        reason_ = availability_ == Availability::InUse && opened.status.st_ino != 0
                      ? HolderFromLocks(opened.status)
                      : ReasonFor(availability_, opened.error);
        return;
    }
    const int fd = opened.fd;
    dirFd_ = opened.dirFd;
    name_ = std::move(opened.name);
    target_ = std::move(opened.at);
    status_ = opened.status;
    auto refuse = [&](Availability why, std::string reason) {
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
    availability_ = Availability::Available;
}

FileReservation::FileReservation(FileReservation&& other) noexcept
    : fd_(other.fd_), dirFd_(other.dirFd_), stateFd_(other.stateFd_), name_(std::move(other.name_)),
      reason_(std::move(other.reason_)), leased_(other.leased_), saveLocked_(other.saveLocked_),
      availability_(other.availability_), target_(std::move(other.target_)), status_(other.status_)
{
    other.fd_ = -1;
    other.dirFd_ = -1;
    other.stateFd_ = -1;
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

std::size_t ReadReservedBytes(const FileReservation& file, std::int64_t offset,
                              std::span<char> into, std::string_view shownPath)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(file.fd(), into.data() + done, into.size() - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw PlatformError(CannotOpenFileText(shownPath, errno));
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
    }
    return done;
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
}

} // namespace quenz

#include "platform/posix/ReplacementFile.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/posix/OsErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quenz {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::string_view kTempMark = ".quenz-";
constexpr std::string_view kTempEnd = ".tmp";

std::uint32_t RandomNumber()
{
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    return std::random_device{}();
}

// A name the next save recognises as a leftover of its own.
std::string RandomTempName(const std::string& baseName)
{
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint32_t value = RandomNumber();
    std::string number;
    do {
        number.insert(number.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return '.' + baseName + std::string(kTempMark) + number + std::string(kTempEnd);
}

bool IsLeftoverTemp(std::string_view name, const std::string& baseName)
{
    const std::string prefix = '.' + baseName + std::string(kTempMark);
    if (!name.starts_with(prefix) || !name.ends_with(kTempEnd))
        return false;
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kTempEnd.size());
    if (middle.empty())
        return false;
    for (const char c : middle) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Only a save holding the file's reservation gets here, so no other save of
// this file is between its link and its rename: what matches is left over.
void RemoveLeftoverTemps(int dirFd, const std::string& baseName)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status {};
        if (IsLeftoverTemp(entry->d_name, baseName) &&
            ::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

bool ListAttributes(int fd, std::string& names)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP; // the file system has none to lose
        }
        names.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(fd, names.data(), std::size_t(size));
        if (got >= 0) {
            names.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Calls visit with each name of a list as flistxattr gives it, NUL-separated.
template <typename Visit> bool EveryName(const std::string& names, Visit visit)
{
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        if (!visit(names.c_str() + at))
            return false;
        if (names.find('\0', at) == std::string::npos)
            break;
    }
    return true;
}

bool HasName(const std::string& names, const char* name)
{
    return !EveryName(names, [name](const char* listed) { return std::strcmp(listed, name) != 0; });
}

// Gives to every extended attribute of from (ACLs included) and takes away
// those it gained on creation (an inherited default ACL); false when any
// cannot be matched.
bool CopyAttributes(int from, int to)
{
    std::string wanted;
    std::string present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present))
        return false;
    std::string value;
    const bool copied = EveryName(wanted, [&](const char* name) {
        ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(std::size_t(size));
        size = ::fgetxattr(from, name, value.data(), std::size_t(size));
        return size >= 0 && ::fsetxattr(to, name, value.data(), std::size_t(size), 0) == 0;
    });
    return copied && EveryName(present, [&](const char* name) {
               return HasName(wanted, name) || ::fremovexattr(to, name) == 0;
           });
}

bool WriteFully(int fd, const char* data, std::size_t size, std::int64_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
    return true;
}

bool LinkUnnamed(int fd, int dirFd, const std::string& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc form does not.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST &&
            ::linkat(AT_FDCWD, procPath.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0);
}

// Why what is at the copy's name cannot be a copy a save of ours left: empty
// when it can be (a regular file with one link, of the saver or of the
// file's owner or group).
std::string ForeignCopyReason(const struct stat& found, const struct stat& file)
{
    if (S_ISLNK(found.st_mode))
        return "这是一个符号链接，不是保存留下的副本，未跟随";
    if (!S_ISREG(found.st_mode))
        return "这不是普通文件，不是保存留下的副本";
    if (found.st_nlink != 1)
        return "这是一个硬链接，不是保存留下的副本";
    if (found.st_uid != ::geteuid() && found.st_uid != file.st_uid && found.st_gid != file.st_gid)
        return "这是其他账户的文件，不是保存留下的副本";
    return {};
}

} // namespace

ReplacementFile::ReplacementFile(const FileReservation& original, std::string_view oldBytes,
                                 std::string_view shownPath, WriteSeams seams)
    : original_(original), oldBytes_(oldBytes), seams_(std::move(seams))
{
    const std::filesystem::path& target = original.target();
    baseName_ = original.name();
    backupName_ = '.' + baseName_ + ".quenz-backup";
    shownBackup_ = ShownPath(target.parent_path() / backupName_);

    // The folder the reservation found the file in, not its name again: a
    // folder swapped meanwhile cannot take the new content.
    dirFd_ = ::fcntl(original.folderFd(), F_DUPFD_CLOEXEC, 0);
    if (dirFd_ < 0) {
        const int error = errno;
        discard();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    }
    // The copy of a killed save holds the only whole old bytes: the user
    // decides what becomes of it. Anything else at that name is not ours: it
    // is never read, followed or put back, and a save that needs the name
    // stops and says what is there.
    struct stat leftover {};
    std::string foreign;
    if (::fstatat(dirFd_, backupName_.c_str(), &leftover, AT_SYMLINK_NOFOLLOW) == 0) {
        foreign = ForeignCopyReason(leftover, original.status());
        if (foreign.empty()) {
            discard();
            throw PlatformError(CannotCreateFileText(shownBackup_, EEXIST));
        }
    }
    RemoveLeftoverTemps(dirFd_, baseName_);

    // Without a lease a replacement would not be ours to rename, and a second
    // link would keep the old content under its other name.
    inPlace_ =
        !original.leased() || original.status().st_nlink != 1 || !prepareReplacement(shownPath);
    if (inPlace_ && !foreign.empty()) {
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, foreign));
    }
    if (inPlace_) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        makeBackup();
        // Checked once the copy is durable, as late as may be before the
        // first byte in place.
        if (!original.stillExclusive()) {
            lost_ = true;
            dropBackup();
        }
        fd_ = original.fd();
    }
    buffer_.resize(kBufferSize);
}

// Creates the new file beside the original, owned and marked as it is.
// Returns false when that cannot be matched, so the file must be rewritten in
// place; throws when no file can be created there at all.
bool ReplacementFile::prepareReplacement(std::string_view shownPath)
{
    // An unnamed file leaves nothing behind if we die while writing it.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            tempName_ = RandomTempName(baseName_);
            fd_ =
                ::openat(dirFd_, tempName_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            tempName_.clear();
        }
    }
    if (fd_ < 0) {
        const int error = errno;
        discard();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    }
    const struct stat& status = original_.status();
    // Owner first: a change of owner clears set-id bits that fchmod then restores.
    if (::fchown(fd_, status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(fd_, uid_t(-1), status.st_gid);
    }
    struct stat made {};
    const bool same = CopyAttributes(original_.fd(), fd_) &&
                      ::fchmod(fd_, status.st_mode & 07777) == 0 && ::fstat(fd_, &made) == 0 &&
                      made.st_uid == status.st_uid && made.st_gid == status.st_gid &&
                      (made.st_mode & 07777) == (status.st_mode & 07777);
    if (!same && !tempName_.empty()) {
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        tempName_.clear();
    }
    return same;
}

// The old bytes, complete and synced beside the file, under the fixed name
// only once whole.
void ReplacementFile::makeBackup()
{
    auto fail = [&](int error) {
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, error));
    };
    int fd = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        // No unnamed files here: a copy cut short by a kill is reported like
        // a whole one, while the file itself is still untouched.
        fd = ::openat(dirFd_, backupName_.c_str(),
                      O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(errno);
        backedUp_ = true;
    }
    if (!WriteFully(fd, oldBytes_.data(), oldBytes_.size(), 0) || ::fsync(fd) != 0 ||
        (unnamed && !LinkUnnamed(fd, dirFd_, backupName_))) {
        const int error = errno;
        ::close(fd);
        if (backedUp_) {
            ::unlinkat(dirFd_, backupName_.c_str(), 0);
            backedUp_ = false;
        }
        fail(error);
    }
    ::close(fd);
    backedUp_ = true;
    if (::fsync(dirFd_) != 0) {
        const int error = errno;
        dropBackup();
        fail(error);
    }
}

void ReplacementFile::dropBackup() noexcept
{
    if (backedUp_ && dirFd_ >= 0 && ::unlinkat(dirFd_, backupName_.c_str(), 0) == 0) {
        backedUp_ = false;
        ::fsync(dirFd_);
    }
}

ReplacementFile::~ReplacementFile()
{
    if (inPlace_ && backedUp_ && !committed_ && !lost_)
        restore();
    discard();
}

void ReplacementFile::discard() noexcept
{
    if (fd_ >= 0 && fd_ != original_.fd()) {
        ::close(fd_);
    }
    fd_ = -1;
    if (!committed_ && !tempName_.empty() && dirFd_ >= 0) {
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
    }
    tempName_.clear();
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

// Puts the old bytes back in place and drops the copy. When that fails the
// copy stays, for the next save to report.
bool ReplacementFile::restore() noexcept
{
    if (!backedUp_)
        return true;
    const int fd = original_.fd();
    if (!WriteFully(fd, oldBytes_.data(), oldBytes_.size(), 0) ||
        ::ftruncate(fd, off_t(oldBytes_.size())) != 0 || ::fsync(fd) != 0) {
        return false;
    }
    dropBackup();
    return !backedUp_;
}

void ReplacementFile::restoreAndFail()
{
    restore();
    throw PlatformError(std::string(kStreamWriteErrorText));
}

// The reservation is gone in the middle of an in-place write: the other
// process waits for us (a lease break) or goes on already. The old bytes go
// back unless the file was changed under us; then it is theirs, and the copy
// stays for the user.
void ReplacementFile::stopInPlace()
{
    lost_ = true;
    struct stat now {};
    const auto expected = std::max<std::int64_t>(std::int64_t(oldBytes_.size()), offset_);
    if (::fstat(original_.fd(), &now) == 0 && now.st_size == expected)
        restore();
}

void ReplacementFile::write(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    if (used_ + bytes.size() <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, bytes.data(), size_t(bytes.size()));
        used_ += bytes.size();
        return;
    }
    flush();
    if (bytes.size() >= buffer_.size()) {
        writeAll(bytes.data(), bytes.size());
    } else {
        std::memcpy(buffer_.data(), bytes.data(), size_t(bytes.size()));
        used_ = bytes.size();
    }
}

void ReplacementFile::flush()
{
    const std::size_t pending = used_;
    used_ = 0;
    writeAll(buffer_.data(), pending);
}

void ReplacementFile::writeAll(const char* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    if (inPlace_) {
        writeInPlace(data, size);
    } else {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size_t(size));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw PlatformError(std::string(kStreamWriteErrorText));
            }
            data += written;
            size -= std::size_t(written);
        }
    }
    if (!wroteFirst_) {
        wroteFirst_ = true;
        if (seams_.afterFirstWrite) {
            seams_.afterFirstWrite(original_);
        }
    }
}

void ReplacementFile::writeInPlace(const char* data, std::size_t size)
{
    while (size > 0 && !lost_) {
        if (!original_.leaseUnbroken()) {
            stopInPlace();
            return;
        }
        const std::size_t piece = std::min(size, kBufferSize);
        if (!WriteFully(fd_, data, piece, offset_)) {
            restoreAndFail();
        }
        data += piece;
        size -= piece;
        offset_ += std::int64_t(piece);
    }
}

bool ReplacementFile::linkUnnamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName_ = RandomTempName(baseName_);
        if (LinkUnnamed(fd_, dirFd_, tempName_)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    tempName_.clear();
    return false;
}

bool ReplacementFile::commit()
{
    flush();
    if (inPlace_) {
        if (lost_) {
            return false;
        }
        if (seams_.beforeCommit) {
            seams_.beforeCommit(original_);
        }
        if (!original_.leaseUnbroken()) {
            stopInPlace();
            return false;
        }
        if (::ftruncate(fd_, off_t(offset_)) != 0) {
            restoreAndFail();
        }
        const int synced = seams_.syncFile ? seams_.syncFile(fd_) : ::fsync(fd_);
        if (synced != 0) {
            restoreAndFail();
        }
        committed_ = true;
        // The new bytes are durable; a copy that cannot be removed is only
        // reported by the next save.
        if (::unlinkat(dirFd_, backupName_.c_str(), 0) != 0 || ::fsync(dirFd_) != 0) {
            throw PlatformError(std::string(kStreamWriteErrorText));
        }
        backedUp_ = false;
        return true;
    }
    const int synced = seams_.syncFile ? seams_.syncFile(fd_) : ::fsync(fd_);
    if (synced != 0) {
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    if (seams_.beforeCommit) {
        seams_.beforeCommit(original_);
    }
    if (!original_.stillExclusive()) {
        return false;
    }
    if (unnamed_ && !linkUnnamed()) {
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, baseName_.c_str()) != 0) {
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    committed_ = true;
    tempName_.clear();
    // The new content is in place now; a failed sync of the folder still means
    // the save may not survive a crash, so it is reported.
    if (::fsync(dirFd_) != 0) {
        throw PlatformError(std::string(kStreamWriteErrorText));
    }
    return true;
}

} // namespace quenz

#include "platform/ReplacementFile.h"

#include "platform/FileReservation.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quenz {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;
constexpr char kTempMark[] = ".quenz-";
constexpr char kTempEnd[] = ".tmp";

// A name the next save recognises as a leftover of its own.
QByteArray RandomTempName(const QByteArray& baseName)
{
    return '.' + baseName + kTempMark +
           QByteArray::number(QRandomGenerator::system()->generate(), 36) + kTempEnd;
}

bool IsLeftoverTemp(QByteArrayView name, const QByteArray& baseName)
{
    const QByteArray prefix = '.' + baseName + kTempMark;
    if (!name.startsWith(prefix) || !name.endsWith(kTempEnd))
        return false;
    const QByteArrayView middle =
        name.sliced(prefix.size(), name.size() - prefix.size() - qsizetype(sizeof kTempEnd - 1));
    if (middle.isEmpty())
        return false;
    for (const char c : middle) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Only a save holding the file's reservation gets here, so no other save of
// this file is between its link and its rename: what matches is left over.
void RemoveLeftoverTemps(int dirFd, const QByteArray& baseName)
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

bool ListAttributes(int fd, QByteArray& names)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP; // the file system has none to lose
        }
        names.resize(qsizetype(size));
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(size));
        if (got >= 0) {
            names.resize(qsizetype(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

bool HasName(const QByteArray& names, const char* name)
{
    for (qsizetype at = 0; at < names.size(); at = names.indexOf('\0', at) + 1) {
        if (std::strcmp(names.constData() + at, name) == 0)
            return true;
    }
    return false;
}

// Gives to every extended attribute of from (ACLs included) and takes away
// those it gained on creation (an inherited default ACL); false when any
// cannot be matched.
bool CopyAttributes(int from, int to)
{
    QByteArray wanted;
    QByteArray present;
    if (!ListAttributes(from, wanted) || !ListAttributes(to, present))
        return false;
    QByteArray value;
    for (qsizetype at = 0; at < wanted.size(); at = wanted.indexOf('\0', at) + 1) {
        const char* name = wanted.constData() + at;
        ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(qsizetype(size));
        size = ::fgetxattr(from, name, value.data(), size_t(size));
        if (size < 0 || ::fsetxattr(to, name, value.constData(), size_t(size), 0) != 0)
            return false;
    }
    for (qsizetype at = 0; at < present.size(); at = present.indexOf('\0', at) + 1) {
        const char* name = present.constData() + at;
        if (!HasName(wanted, name) && ::fremovexattr(to, name) != 0)
            return false;
    }
    return true;
}

bool WriteFully(int fd, const char* data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool LinkUnnamed(int fd, int dirFd, const QByteArray& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc form does not.
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST && ::linkat(AT_FDCWD, procPath.constData(), dirFd, name.constData(),
                                        AT_SYMLINK_FOLLOW) == 0);
}

} // namespace

ReplacementFile::ReplacementFile(const FileReservation& original, QByteArrayView oldBytes,
                                 const QString& shownPath, WriteSeams seams)
    : original_(original), oldBytes_(oldBytes), seams_(std::move(seams))
{
    const std::filesystem::path& target = original.target();
    baseName_ = QByteArray::fromStdString(target.filename().native());
    backupName_ = '.' + baseName_ + ".quenz-backup";
    shownBackup_ = ShownPath(target.parent_path() / backupName_.toStdString());

    dirFd_ = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        const int error = errno;
        discard();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    }
    // The copy of a killed save holds the only whole old bytes: the user
    // decides what becomes of it.
    struct stat leftover {};
    if (::fstatat(dirFd_, backupName_.constData(), &leftover, AT_SYMLINK_NOFOLLOW) == 0) {
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, EEXIST));
    }
    RemoveLeftoverTemps(dirFd_, baseName_);

    // Without a lease a replacement would not be ours to rename, and a second
    // link would keep the old content under its other name.
    inPlace_ =
        !original.leased() || original.status().st_nlink != 1 || !prepareReplacement(shownPath);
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
bool ReplacementFile::prepareReplacement(const QString& shownPath)
{
    // An unnamed file leaves nothing behind if we die while writing it.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            tempName_ = RandomTempName(baseName_);
            fd_ = ::openat(dirFd_, tempName_.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                           0600);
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
    if (!same && !tempName_.isEmpty()) {
        ::unlinkat(dirFd_, tempName_.constData(), 0);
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
        fd = ::openat(dirFd_, backupName_.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                      0600);
        if (fd < 0)
            fail(errno);
        backedUp_ = true;
    }
    if (!WriteFully(fd, oldBytes_.data(), oldBytes_.size(), 0) || ::fsync(fd) != 0 ||
        (unnamed && !LinkUnnamed(fd, dirFd_, backupName_))) {
        const int error = errno;
        ::close(fd);
        if (backedUp_) {
            ::unlinkat(dirFd_, backupName_.constData(), 0);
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
    if (backedUp_ && dirFd_ >= 0 && ::unlinkat(dirFd_, backupName_.constData(), 0) == 0) {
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
    if (!committed_ && !tempName_.isEmpty() && dirFd_ >= 0) {
        ::unlinkat(dirFd_, tempName_.constData(), 0);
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
    throw PlatformError(kStreamWriteErrorText);
}

// The reservation is gone in the middle of an in-place write: the other
// process waits for us (a lease break) or goes on already. The old bytes go
// back unless the file was changed under us; then it is theirs, and the copy
// stays for the user.
void ReplacementFile::stopInPlace()
{
    lost_ = true;
    struct stat now {};
    const qint64 expected = std::max<qint64>(oldBytes_.size(), offset_);
    if (::fstat(original_.fd(), &now) == 0 && now.st_size == expected)
        restore();
}

void ReplacementFile::write(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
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
    const qsizetype pending = used_;
    used_ = 0;
    writeAll(buffer_.constData(), pending);
}

void ReplacementFile::writeAll(const char* data, qsizetype size)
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
                throw PlatformError(kStreamWriteErrorText);
            }
            data += written;
            size -= written;
        }
    }
    if (!wroteFirst_) {
        wroteFirst_ = true;
        if (seams_.afterFirstWrite) {
            seams_.afterFirstWrite(original_);
        }
    }
}

void ReplacementFile::writeInPlace(const char* data, qsizetype size)
{
    while (size > 0 && !lost_) {
        if (!original_.leaseUnbroken()) {
            stopInPlace();
            return;
        }
        const qsizetype piece = std::min(size, kBufferSize);
        if (!WriteFully(fd_, data, piece, offset_)) {
            restoreAndFail();
        }
        data += piece;
        size -= piece;
        offset_ += piece;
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
        if (::unlinkat(dirFd_, backupName_.constData(), 0) != 0 || ::fsync(dirFd_) != 0) {
            throw PlatformError(kStreamWriteErrorText);
        }
        backedUp_ = false;
        return true;
    }
    const int synced = seams_.syncFile ? seams_.syncFile(fd_) : ::fsync(fd_);
    if (synced != 0) {
        throw PlatformError(kStreamWriteErrorText);
    }
    if (seams_.beforeCommit) {
        seams_.beforeCommit(original_);
    }
    if (!original_.stillExclusive()) {
        return false;
    }
    if (unnamed_ && !linkUnnamed()) {
        throw PlatformError(kStreamWriteErrorText);
    }
    if (::renameat(dirFd_, tempName_.constData(), dirFd_, baseName_.constData()) != 0) {
        throw PlatformError(kStreamWriteErrorText);
    }
    committed_ = true;
    tempName_.clear();
    // The new content is in place now; a failed sync of the folder still means
    // the save may not survive a crash, so it is reported.
    if (::fsync(dirFd_) != 0) {
        throw PlatformError(kStreamWriteErrorText);
    }
    return true;
}

} // namespace quenz

#include "platform/ReplacementFile.h"

#include "platform/FileReservation.h"
#include "platform/LineFile.h"
#include "platform/PlatformError.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;

QByteArray RandomTempName(const QByteArray& baseName)
{
    return '.' + baseName + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36) +
           ".tmp";
}

} // namespace

ReplacementFile::ReplacementFile(const FileReservation& original, const QString& shownPath,
                                 WriteSeams seams)
    : original_(original), seams_(std::move(seams))
{
    const QByteArray& target = original.target();
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : target.left(slash);
    baseName_ = target.mid(slash + 1);

    auto fail = [&](int error) {
        discard();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    };
    dirFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        fail(errno);
    }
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
        fail(errno);
    }
    const struct stat& status = original.status();
    // Owner first: a change of owner clears set-id bits that fchmod then restores.
    if (::fchown(fd_, status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(fd_, uid_t(-1), status.st_gid);
    }
    if (::fchmod(fd_, status.st_mode & 07777) != 0) {
        fail(errno);
    }
    buffer_.resize(kBufferSize);
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

void ReplacementFile::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !tempName_.isEmpty() && dirFd_ >= 0) {
        ::unlinkat(dirFd_, tempName_.constData(), 0);
    }
    tempName_.clear();
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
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

bool ReplacementFile::linkUnnamed()
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName_ = RandomTempName(baseName_);
        // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc form does not.
        if (::linkat(fd_, "", dirFd_, tempName_.constData(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, procPath.constData(), dirFd_, tempName_.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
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

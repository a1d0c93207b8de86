// The in-place half of a save: the copy of the old bytes, the writes over
// the file and putting the old bytes back.

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/OsErrorText.h"
#include "platform/posix/ReplacementFile.h"
#include "platform/posix/SaveCopy.h"
#include "platform/posix/TempFiles.h"
#include "platform/posix/WholeIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

// The old bytes and the start of the journal (see platform/SaveJournal.h),
// complete and synced, under the fixed name only once whole, with the file's
// group and mode so that whoever shares the file can read it and roll it
// back.
void ReplacementFile::makeBackup()
{
    auto fail = [&](int error) {
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, error));
    };
    std::string tempName; // where the copy is filled without O_TMPFILE
    int fd = ::openat(copyDirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempName = RandomTempName(copyBase_);
            fd = ::openat(copyDirFd_, tempName.c_str(),
                          O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        fail(errno);
    auto forget = [&] {
        ::close(fd);
        if (!tempName.empty())
            ::unlinkat(copyDirFd_, tempName.c_str(), 0);
    };
    const struct stat& status = original_.status();
    if (::fchown(fd, ::geteuid() == 0 ? status.st_uid : uid_t(-1), status.st_gid) != 0) {
        // not a member of the file's group: the copy stays the saver's own
    }
    ::fchmod(fd, status.st_mode & 0666);
    const std::string journal =
        JournalStart(std::uint64_t(oldSize_),
                     {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                      std::uint64_t(status.st_mtim.tv_sec), std::uint64_t(status.st_mtim.tv_nsec)});
    std::int64_t copyEnd = 0;
    const std::int64_t copied = CopyBytes(original_.fd(), 0, fd, &copyEnd, oldSize_);
    if (copied >= 0 && copied < oldSize_) {
        forget(); // cut meanwhile: the file is someone else's now
        lost_ = true;
        return;
    }
    if (copied < 0 || !WriteWholeAt(fd, journal.data(), journal.size(), oldSize_) ||
        ::fsync(fd) != 0 ||
        !(tempName.empty()
              ? LinkUnnamed(fd, copyDirFd_, backupName_)
              : ::linkat(copyDirFd_, tempName.c_str(), copyDirFd_, backupName_.c_str(), 0) == 0)) {
        const int error = errno;
        forget();
        fail(error);
    }
    if (!tempName.empty())
        ::unlinkat(copyDirFd_, tempName.c_str(), 0);
    backupFd_ = fd; // the old bytes are read from here while the file is rewritten
    journalEnd_ = oldSize_ + std::int64_t(journal.size());
    backedUp_ = true;
    if (::fsync(copyDirFd_) != 0) {
        const int error = errno;
        dropBackup();
        fail(error);
    }
}

void ReplacementFile::dropBackup() noexcept
{
    if (backedUp_ && copyDirFd_ >= 0 && ::unlinkat(copyDirFd_, backupName_.c_str(), 0) == 0) {
        backedUp_ = false;
        ::fsync(copyDirFd_);
    }
}

// Puts the old bytes back in place and drops the copy. When that fails the
// copy stays, for the next save to report.
bool ReplacementFile::restore() noexcept
{
    if (!backedUp_)
        return true;
    if (backupFd_ < 0 || !PutOldBytesBack(backupFd_, original_.fd(), oldSize_))
        return false;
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
    const auto expected = std::max<std::int64_t>(oldSize_, offset_);
    if (::fstat(original_.fd(), &now) == 0 && now.st_size == expected)
        restore();
}

void ReplacementFile::writeInPlace(const char* data, std::size_t size)
{
    while (size > 0 && !lost_) {
        if (!original_.leaseUnbroken()) {
            stopInPlace();
            return;
        }
        const std::size_t piece = std::min(size, kBufferSize);
        // Journalled first: what a kill leaves in the file is then known.
        const std::string records =
            JournalPiece(std::uint64_t(oldSize_), std::uint64_t(offset_), {data, piece});
        if (!WriteWholeAt(backupFd_, records.data(), records.size(), journalEnd_)) {
            restoreAndFail();
        }
        journalEnd_ += std::int64_t(records.size());
        if (!WriteWholeAt(fd_, data, piece, offset_)) {
            restoreAndFail();
        }
        data += piece;
        size -= piece;
        offset_ += std::int64_t(piece);
    }
}

} // namespace quenz

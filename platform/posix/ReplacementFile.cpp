#include "platform/posix/ReplacementFile.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/OsErrorText.h"
#include "platform/posix/SaveCopy.h"
#include "platform/posix/TempFiles.h"
#include "platform/posix/WholeIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

ReplacementFile::ReplacementFile(const FileReservation& original, std::int64_t oldSize,
                                 std::string_view shownPath, WriteSeams seams)
    : original_(original), oldSize_(oldSize), seams_(std::move(seams))
{
    const std::filesystem::path& target = original.target();
    baseName_ = original.name();
    // The folder the reservation found the file in, not its name again: a
    // folder swapped meanwhile cannot take the new content. The copy goes
    // beside the file, or to the state folder the reservation found when the
    // file's folder cannot take it.
    const bool inState = original.stateFolderFd() >= 0;
    dirFd_ = ::fcntl(original.folderFd(), F_DUPFD_CLOEXEC, 0);
    copyDirFd_ =
        ::fcntl(inState ? original.stateFolderFd() : original.folderFd(), F_DUPFD_CLOEXEC, 0);
    backupName_ = inState ? StateCopyName(original.status()) : BesideCopyName(baseName_);
    copyBase_ = inState ? backupName_.substr(0, backupName_.find('.')) : baseName_;
    shownBackup_ =
        ShownPath(inState ? StateFolderPath() / backupName_ : target.parent_path() / backupName_);
    if (dirFd_ < 0 || copyDirFd_ < 0) {
        const int error = errno;
        discard();
        throw PlatformError(CannotCreateFileText(shownPath, error));
    }
    // The save began by rolling back what a killed one left, so a copy still
    // there is one kept for the user (the file changed since), or not ours
    // at all: never read, followed or put back. A save that needs the name
    // stops and says what is there; one by rename goes on and says it once.
    struct stat leftover {};
    std::string foreign;
    bool kept = false;
    if (::fstatat(copyDirFd_, backupName_.c_str(), &leftover, AT_SYMLINK_NOFOLLOW) == 0) {
        foreign = ForeignCopyReason(leftover, original.status());
        kept = foreign.empty();
    }
    RemoveLeftoverTemps(dirFd_, baseName_);
    if (inState)
        RemoveLeftoverTemps(copyDirFd_, copyBase_);

    // Without a lease a replacement would not be ours to rename, and a second
    // link would keep the old content under its other name.
    inPlace_ =
        !original.leased() || original.status().st_nlink != 1 || !prepareReplacement(shownPath);
    if (inPlace_ && !foreign.empty()) {
        discard();
        throw PlatformError(CannotCreateFileText(shownBackup_, foreign));
    }
    if (!inPlace_ && !foreign.empty())
        notices_.push_back(Format(kForeignCopyNotice, {shownBackup_, foreign}));
    if (inPlace_ && kept) {
        refusal_ = Format(kCopyKeptReason, {shownBackup_});
        lost_ = true;
    }
    if (inPlace_ && !lost_) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        makeBackup();
        // Checked once the copy is durable, as late as may be before the
        // first byte in place.
        if (!lost_ && !original.stillExclusive()) {
            lost_ = true;
            dropBackup();
        }
    }
    if (inPlace_) {
        if (fd_ >= 0 && fd_ != original.fd())
            ::close(fd_);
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
    // A folder closed to us: the file may still be ours to rewrite in place,
    // its copy kept in our state folder.
    if (fd_ < 0 && (errno == EACCES || errno == EPERM))
        return false;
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
    if (copyDirFd_ >= 0) {
        ::close(copyDirFd_);
        copyDirFd_ = -1;
    }
    if (backupFd_ >= 0) {
        ::close(backupFd_);
        backupFd_ = -1;
    }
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
    noteFirstWrite();
}

void ReplacementFile::noteFirstWrite()
{
    if (!wroteFirst_) {
        wroteFirst_ = true;
        if (seams_.afterFirstWrite) {
            seams_.afterFirstWrite(original_);
        }
    }
}

void ReplacementFile::copyRange(std::int64_t offset, std::int64_t length)
{
    length = std::min(length, oldSize_ - offset);
    if (length <= 0 || lost_ || sourceShrunk_) {
        return;
    }
    flush();
    if (!inPlace_) {
        const std::int64_t copied = CopyBytes(original_.fd(), offset, fd_, nullptr, length);
        if (copied < 0) {
            throw PlatformError(std::string(kStreamWriteErrorText));
        }
        // Fewer bytes: the file was cut meanwhile, and the save gives way.
        sourceShrunk_ = copied < length;
    } else {
        // From the copy, through memory: every piece in place is journalled
        // with its hash before it goes in, and a lease break is seen between
        // pieces.
        while (length > 0 && !lost_) {
            const auto piece =
                std::size_t(std::min<std::int64_t>(length, std::int64_t(buffer_.size())));
            if (!ReadWholeAt(backupFd_, buffer_.data(), piece, offset)) {
                restoreAndFail();
            }
            writeInPlace(buffer_.data(), piece);
            offset += std::int64_t(piece);
            length -= std::int64_t(piece);
        }
    }
    noteFirstWrite();
}

std::size_t ReplacementFile::readOld(std::int64_t offset, std::span<char> into)
{
    const int from = inPlace_ ? backupFd_ : original_.fd();
    std::size_t done = 0;
    const auto wanted =
        std::size_t(std::clamp<std::int64_t>(oldSize_ - offset, 0, std::int64_t(into.size())));
    while (done < wanted && !lost_ && !sourceShrunk_) {
        const ssize_t got =
            ::pread(from, into.data() + done, wanted - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            if (inPlace_) {
                restoreAndFail();
            }
            throw PlatformError(std::string(kStreamWriteErrorText));
        }
        if (got == 0) {
            sourceShrunk_ = true;
            break;
        }
        done += std::size_t(got);
    }
    return done;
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
        const std::string cut = JournalCut(std::uint64_t(oldSize_), std::uint64_t(offset_));
        if (!WriteWholeAt(backupFd_, cut.data(), cut.size(), journalEnd_)) {
            restoreAndFail();
        }
        journalEnd_ += std::int64_t(cut.size());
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
        if (::unlinkat(copyDirFd_, backupName_.c_str(), 0) != 0 || ::fsync(copyDirFd_) != 0) {
            throw PlatformError(std::string(kStreamWriteErrorText));
        }
        backedUp_ = false;
        return true;
    }
    if (sourceShrunk_) {
        return false;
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

#include "platform/posix/ReplacementFile.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/OsErrorText.h"
#include "platform/posix/SaveCopy.h"
#include "platform/posix/WholeIo.h"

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

// Copies length bytes from one file to another, in the kernel where the
// file systems let it, else through a buffer. A null toOffset writes at the
// file position. Returns the bytes copied, fewer when from ended first, or
// -1 with errno set.
std::int64_t CopyBytes(int from, std::int64_t fromOffset, int to, std::int64_t* toOffset,
                       std::int64_t length)
{
    bool inKernel = true;
    std::int64_t done = 0;
    char spare[64 * 1024];
    while (done < length) {
        const auto want = std::size_t(std::min<std::int64_t>(length - done, 1 << 30));
        ssize_t got = 0;
        if (inKernel) {
            off_t in = off_t(fromOffset + done);
            off_t out = toOffset != nullptr ? off_t(*toOffset) : 0;
            got = ::copy_file_range(from, &in, to, toOffset != nullptr ? &out : nullptr, want, 0);
            if (got < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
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
        if (got == 0)
            break;
        done += got;
        if (toOffset != nullptr)
            *toOffset += got;
    }
    return done;
}

bool LinkUnnamed(int fd, int dirFd, const std::string& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the /proc form does not.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST &&
            ::linkat(AT_FDCWD, procPath.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0);
}

} // namespace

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

// Puts the old bytes back in place and drops the copy. When that fails the
// copy stays, for the next save to report.
bool ReplacementFile::restore() noexcept
{
    if (!backedUp_)
        return true;
    const int fd = original_.fd();
    std::int64_t restored = 0;
    if (backupFd_ < 0 || CopyBytes(backupFd_, 0, fd, &restored, oldSize_) != oldSize_ ||
        ::ftruncate(fd, off_t(oldSize_)) != 0 || ::fsync(fd) != 0) {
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
    const auto expected = std::max<std::int64_t>(oldSize_, offset_);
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

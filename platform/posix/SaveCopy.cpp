/*
 * Finds the copy of old bytes that an interrupted in-place save left, then puts it back or keeps
 * it for the user. RollBackInterruptedSave looks beside the file and then in the state folder; at
 * each place LookAt vets the entry, reads its journal and compares it with the file before
 * PutOldBytesBack overwrites anything. New saves name and vet their copies with the same helpers,
 * so a changed name format would hide copies already on disk.
 */
#include "platform/posix/SaveCopy.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/posix/WholeIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace quenz {

namespace {

// The reader borrows fd without owning it, so the descriptor must stay open as long as the reader
// is used.
JournalRead ReaderOf(int fd)
{
    return [fd](std::uint64_t offset, char* data, std::size_t size) {
        return ReadWholeAt(fd, data, size, std::int64_t(offset));
    };
}

// What to do with one place a copy may be.
void LookAt(FileReservation& file, int folderFd, const std::string& name,
            const std::filesystem::path& shownCopyPath, std::vector<std::string>& notices)
{
    struct stat found {};
    if (::fstatat(folderFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !ForeignCopyReason(found, file.status()).empty()) {
        return; // nothing, or nothing of ours: a save that needs the name says so
    }
    // Write access is for cutting the journal off a copy that is kept. O_NONBLOCK stops a FIFO
    // swapped in since the check from blocking the open.
    int fd =
        ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Reading is enough for a rollback; only the later truncation of a kept copy then fails, which
    // leaves its journal attached.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folderFd, name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0)
        return;
    const std::string shownCopy = ShownPath(shownCopyPath);
    // The name may have passed to another file between fstatat and openat, so device and inode
    // must match and the opened file is vetted again.
    if (::fstat(fd, &opened) != 0 || opened.st_ino != found.st_ino ||
        opened.st_dev != found.st_dev || !ForeignCopyReason(opened, file.status()).empty()) {
        ::close(fd);
        return;
    }
    const JournalRead copy = ReaderOf(fd);
    // Without the save lock the journal is not even read: the copy is reported as left and both
    // files stay untouched.
    const std::optional<JournalHeader> header =
        file.saveLocked() ? ReadJournalHeader(std::uint64_t(opened.st_size), copy) : std::nullopt;
    if (!header) {
        ::close(fd);
        notices.push_back(Format(kCopyLeftNotice, {shownCopy}));
        return;
    }
    // Decided by the bytes alone: a save need not move the file's time.
    const struct stat& now = file.status();
    const bool sameFile = header->identity.device == std::uint64_t(now.st_dev) &&
                          header->identity.inode == std::uint64_t(now.st_ino);
    if (sameFile && LeftByJournalledSave(*header, std::uint64_t(opened.st_size), copy,
                                         std::uint64_t(now.st_size), ReaderOf(file.fd()))) {
        // On failure the copy keeps its name, so the old bytes remain available for another
        // attempt.
        if (!PutOldBytesBack(fd, file.fd(), std::int64_t(header->oldLength))) {
            ::close(fd);
            throw PlatformError(std::string(kStreamWriteErrorText));
        }
        ::close(fd);
        // The file holds the old bytes, synced: the copy is no longer needed.
        if (::unlinkat(folderFd, name.c_str(), 0) != 0 || ::fsync(folderFd) != 0)
            throw PlatformError(std::string(kStreamWriteErrorText));
        // The rollback changed the file's size and times, so the status taken before it is out of
        // date.
        file.refresh();
        notices.push_back(std::string(kRolledBackNotice));
        return;
    }
    // Changed since: both stay, the copy as a plain copy of the old bytes.
    if (::ftruncate(fd, off_t(header->oldLength)) == 0)
        ::fsync(fd);
    ::close(fd);
    notices.push_back(Format(kChangedSinceNotice, {shownCopy, ShownPath(file.target())}));
}

} // namespace

std::string BesideCopyName(const std::string& fileName)
{
    return '.' + fileName + ".quenz-backup";
}

// Keyed by device and inode in hex, not by path: device 0x801 and inode 0x1a2b give
// "801-1a2b.quenz-backup". Two 64-bit numbers need at most 46 characters, well within the buffer.
std::string StateCopyName(const struct stat& file)
{
    char name[96];
    std::snprintf(name, sizeof name, "%llx-%llx.quenz-backup",
                  static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return name;
}

std::filesystem::path StateFolderPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is passed over, here and for HOME, so the folder does not depend
    // on the working directory; the password entry is the last resort.
    if (state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "quenzcalib";
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr && home[0] == '/' ? home : "";
    if (folder.empty()) {
        if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir)
            folder = entry->pw_dir;
    }
    if (folder.empty())
        return {};
    return std::filesystem::path(folder) / ".local" / "state" / "quenzcalib";
}

// Returns a descriptor the caller must close, or -1 with errno set.
int OpenStateFolder(bool create)
{
    const std::filesystem::path path = StateFolderPath();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (create) {
        // The folders on the way are the account's own: made 0700 as the
        // standard for them asks, left as they are when they exist.
        std::filesystem::path made;
        for (const auto& part : path) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return -1;
        }
    }
    const int parentFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return -1;
    // O_NOFOLLOW covers only the last component, hence the separate open of the parent: links on
    // the way are followed, but the folder itself must not be one.
    const int fd = ::openat(parentFd, path.filename().c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        // Set after the close, which could otherwise overwrite errno.
        errno = EPERM;
        return -1;
    }
    return fd;
}

// An empty result means the entry is acceptable as a copy. found must come from a call that does
// not follow links, or the first test can never match.
std::string ForeignCopyReason(const struct stat& found, const struct stat& file)
{
    if (S_ISLNK(found.st_mode))
        return std::string(kCopyIsSymbolicLink);
    if (!S_ISREG(found.st_mode))
        return std::string(kCopyIsNotRegular);
    if (found.st_nlink != 1)
        return std::string(kCopyIsHardLink);
    // Whoever made it must have been able to write the file anyway: putting
    // it back gives them nothing they did not have.
    const bool couldWrite = found.st_uid == ::geteuid() || found.st_uid == 0 ||
                            found.st_uid == file.st_uid ||
                            (found.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0) ||
                            (file.st_mode & S_IWOTH) != 0;
    if (!couldWrite)
        return std::string(kCopyOfAnotherAccount);
    return {};
}

std::vector<std::string> RollBackInterruptedSave(FileReservation& file)
{
    std::vector<std::string> notices;
    if (!file.held())
        return notices;
    const std::string beside = BesideCopyName(file.name());
    LookAt(file, file.folderFd(), beside, file.target().parent_path() / beside, notices);
    const std::string inState = StateCopyName(file.status());
    if (file.stateFolderFd() >= 0) {
        LookAt(file, file.stateFolderFd(), inState, StateFolderPath() / inState, notices);
    } else if (const int stateFd = OpenStateFolder(false); stateFd >= 0) {
        // LookAt throws when a rollback fails, and this descriptor, unlike the reservation's own,
        // has to be closed here.
        try {
            LookAt(file, stateFd, inState, StateFolderPath() / inState, notices);
        } catch (...) {
            ::close(stateFd);
            throw;
        }
        ::close(stateFd);
    }
    return notices;
}

// Truncation comes after a full copy: with 100 old bytes and a file grown to 160, bytes 0 to 99
// are rewritten and then the tail is cut. A short copy returns false with the tail still there.
bool PutOldBytesBack(int copyFd, int fileFd, std::int64_t oldLength)
{
    std::int64_t at = 0;
    return CopyBytes(copyFd, 0, fileFd, &at, oldLength) == oldLength &&
           ::ftruncate(fileFd, off_t(oldLength)) == 0 && ::fsync(fileFd) == 0;
}

} // namespace quenz

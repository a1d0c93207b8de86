/*
 * Carries out a save's file and folder operations on descriptors. A file from create has no name,
 * or only a temporary one, until name or replace gives it the final one; if neither succeeds, its
 * destructor removes what is left. That removal goes through the folder's borrowed descriptor,
 * which must therefore stay open longer than the files created in it. Recorded failures of files
 * and folders share one errno per thread, so errorText and outOfSpace have to be asked on the same
 * thread before another operation fails.
 */
#include "platform/posix/SystemFiles.h"

#include "platform/posix/OsErrorText.h"
#include "platform/posix/TempFiles.h"
#include "platform/posix/WholeIo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quenz {

namespace {

// The last failure of any operation here, as errno is kept past the calls
// that clean up after it.
thread_local int lastError = 0;

// Returns its argument unchanged, so a method can record errno and give its failure result in one
// expression, as in "|| Failed(false)". Nothing that may change errno can come between the failing
// call and this one.
template <typename T> T Failed(T value)
{
    lastError = errno;
    return value;
}

} // namespace

PosixFile::~PosixFile()
{
    if (owned_ && fd_ >= 0)
        ::close(fd_);
    // Never named: nothing of it stays.
    if (tempFolder >= 0 && !tempName.empty())
        ::unlinkat(tempFolder, tempName.c_str(), 0);
}

// A short count means the file ended. With 10 bytes in the file, asking for 8 at offset 6 gets 4,
// then 0, and returns 4. An error gives nullopt even when earlier rounds had read something.
std::optional<std::size_t> PosixFile::readAt(std::uint64_t offset, std::span<char> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(fd_, into.data() + done, into.size() - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Failed(std::optional<std::size_t>());
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

bool PosixFile::writeAt(std::uint64_t offset, std::string_view bytes)
{
    return WriteWholeAt(fd_, bytes.data(), bytes.size(), std::int64_t(offset)) || Failed(false);
}

bool PosixFile::truncate(std::uint64_t length)
{
    return ::ftruncate(fd_, off_t(length)) == 0 || Failed(false);
}

bool PosixFile::sync()
{
    // A seam has to follow fsync's convention: 0 for success, otherwise errno set.
    return (syncSeam ? syncSeam(fd_) : ::fsync(fd_)) == 0 || Failed(false);
}

std::optional<FileFacts> PosixFile::facts()
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return Failed(std::optional<FileFacts>());
    // Judged against itself, the file has the same owner on both sides, so ownerCouldWrite is
    // always true here.
    return FactsOf(status, status);
}

std::optional<std::uint64_t> PosixFile::copyFrom(SaveFile& from, std::uint64_t fromOffset,
                                                 std::uint64_t toOffset, std::uint64_t length)
{
    // CopyBytes needs a descriptor on both sides; any other kind of SaveFile takes the base
    // class's way.
    auto* source = dynamic_cast<PosixFile*>(&from);
    if (source == nullptr)
        return SaveFile::copyFrom(from, fromOffset, toOffset, length);
    // Passing a position keeps CopyBytes from writing at the descriptor's own, as it does for
    // null.
    std::int64_t at = std::int64_t(toOffset);
    const std::int64_t copied =
        CopyBytes(source->fd(), std::int64_t(fromOffset), fd_, &at, std::int64_t(length));
    if (copied < 0)
        return Failed(std::optional<std::uint64_t>());
    return std::uint64_t(copied);
}

FileFacts FactsOf(const struct stat& found, const struct stat& file)
{
    FileFacts facts;
    facts.kind = S_ISLNK(found.st_mode)   ? FileFacts::Kind::SymbolicLink
                 : S_ISREG(found.st_mode) ? FileFacts::Kind::Regular
                                          : FileFacts::Kind::Other;
    facts.volume = std::uint64_t(found.st_dev);
    facts.index = std::uint64_t(found.st_ino);
    facts.size = std::uint64_t(found.st_size);
    facts.links = std::uint32_t(found.st_nlink);
    // The group case compares the groups of the two files: if the file is 0664 with group 100, a
    // find with group 100 passes whoever owns it, but with 0644 it needs one of the other cases.
    facts.ownerCouldWrite = found.st_uid == ::geteuid() || found.st_uid == 0 ||
                            found.st_uid == file.st_uid ||
                            (found.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0) ||
                            (file.st_mode & S_IWOTH) != 0;
    return facts;
}

bool PosixFolder::fail()
{
    return Failed(false);
}

std::optional<FileFacts> PosixFolder::look(const std::string& name)
{
    struct stat found {};
    // Without the flag a link would be reported as its target and could never show up as
    // SymbolicLink.
    if (::fstatat(dirFd_, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        fail();
        return std::nullopt;
    }
    FileFacts facts = FactsOf(found, file_);
    // Replaces the wider rule from FactsOf: in another account's folder even a file owned by root
    // does not pass unless root is the keeper.
    if (keeper_)
        facts.ownerCouldWrite = found.st_uid == *keeper_;
    return facts;
}

std::unique_ptr<SaveFile> PosixFolder::open(const std::string& name)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one; the type is known only after the open.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dirFd_, name.c_str(), O_RDWR | kFlags);
    // A file that may not be written can still be read; writes through this descriptor will then
    // fail.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::openat(dirFd_, name.c_str(), O_RDONLY | kFlags);
    if (fd < 0) {
        fail();
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, true);
}

Created PosixFolder::create(const std::string& stem, std::unique_ptr<SaveFile>& made)
{
    // An unnamed file leaves nothing behind if we die while writing it.
    int fd = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::string tempName;
    // These errors mean that O_TMPFILE is not supported here. Others, such as EACCES or ENOSPC,
    // are reported as they are, without trying a named file.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempName = RandomTempName(stem);
            fd = ::openat(dirFd_, tempName.c_str(),
                          O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
            // Only a taken name is worth another random one.
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        // Has to come first, as the next line decides from lastError.
        fail();
        return lastError == EACCES || lastError == EPERM ? Created::Refused : Created::Failed;
    }
    auto file = std::make_unique<PosixFile>(fd, true);
    // From here on the destructor removes the temporary name, unless name or replace clears it.
    file->tempFolder = dirFd_;
    file->tempName = tempName;
    file->unnamed = tempName.empty();
    made = std::move(file);
    return Created::Made;
}

// Never overwrites: both ways make a hard link, which fails with EEXIST when the name is taken.
// The file must come from create, as the cast is unchecked.
bool PosixFolder::name(SaveFile& created, const std::string& name)
{
    auto& file = static_cast<PosixFile&>(created);
    if (file.unnamed) {
        if (!LinkUnnamed(file.fd(), dirFd_, name))
            return fail();
        file.unnamed = false;
        return true;
    }
    if (::linkat(dirFd_, file.tempName.c_str(), dirFd_, name.c_str(), 0) != 0)
        return fail();
    ::unlinkat(dirFd_, file.tempName.c_str(), 0);
    // With the name cleared, the destructor has nothing left to unlink.
    file.tempName.clear();
    return true;
}

// Unlike name, puts the file over an existing one in a single step, so the name leads to either
// the old content or the new. A link cannot overwrite, so an unnamed file first gets a temporary
// name and is then renamed.
SaveFolder::Replaced PosixFolder::replace(SaveFile& created, const std::string& name)
{
    auto& file = static_cast<PosixFile&>(created);
    // renameat needs a name to move.
    for (int attempt = 0; file.unnamed && attempt < 100; ++attempt) {
        const std::string temp = RandomTempName(name);
        if (LinkUnnamed(file.fd(), dirFd_, temp)) {
            file.unnamed = false;
            // Set before the rename, so that the destructor removes the name if the rename fails.
            file.tempName = temp;
        } else if (errno != EEXIST) {
            break;
        }
    }
    // When no link could be made, renameat is skipped and errno is still that of the failed link.
    if (file.unnamed || ::renameat(dirFd_, file.tempName.c_str(), dirFd_, name.c_str()) != 0) {
        fail();
        return Replaced::Failed;
    }
    file.tempName.clear();
    return Replaced::Done;
}

bool PosixFolder::remove(const std::string& name)
{
    return ::unlinkat(dirFd_, name.c_str(), 0) == 0 || fail();
}

bool PosixFolder::sync()
{
    // Syncing a file does not make its folder entry durable; new names, renames and removals need
    // this as well.
    return ::fsync(dirFd_) == 0 || fail();
}

void PosixFolder::removeLeftoverTemps(const std::string& stem)
{
    RemoveLeftoverTemps(dirFd_, stem);
}

std::vector<std::string> PosixFolder::namesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names;
    // A descriptor of its own, because closedir closes the one given to fdopendir and dirFd_ is
    // only borrowed. Opening "." again, unlike dup, also starts the listing at the beginning.
    const int listFd = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (folder == nullptr) {
        fail();
        if (listFd >= 0)
            ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (std::string_view(entry->d_name).starts_with(prefix))
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string PosixFolder::errorText() const
{
    return OsErrorText(lastError);
}

bool PosixFolder::outOfSpace() const
{
    // An exhausted quota counts as a full disk.
    return lastError == ENOSPC || lastError == EDQUOT;
}

} // namespace quenz

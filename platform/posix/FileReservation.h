#pragma once

#include "platform/Availability.h"
#include "platform/QuietRead.h"
#include "platform/SaveFiles.h"
#include "platform/posix/FileHolders.h"
#include "platform/posix/SystemFiles.h"
#include "platform/posix/TrustedLinks.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace quenz {

class FileReservation;

// Seams for tests that must make the write fail or interleave with another
// process; left empty, the real calls run.
struct WriteSeams {
    // Stands in for fcntl(fd, F_SETLEASE, F_WRLCK), e.g. to play a file
    // system without leases.
    std::function<int(int fd)> setLease;
    std::function<int(int fd)> syncFile;
    // Runs once, after the first piece of new content went out.
    std::function<void(const FileReservation&)> afterFirstWrite;
    // Runs once the new content is durable, just before the reservation is checked.
    std::function<void(const FileReservation&)> beforeCommit;
};

// Keeps a file to ourselves from the availability test to the write, as far
// as the system lets us. Where we may, one descriptor carries a write lease,
// which the kernel breaks as soon as another process opens or truncates the
// file; another opener waits in open() until we release. The file is looked
// at through O_PATH first, and a lease or a save that /proc/locks shows on
// it refuses it unopened, so that a refused save breaks no lease of
// another's. Only the owner (or CAP_LEASE) may take a lease, and some file
// systems (NFS, SMB, 9p, FUSE) offer none: then the file counts as in use
// while another process holds it open or mapped as far as /proc shows,
// which is every process of our own account, and of every account only for
// root. Hold it for milliseconds only. Read through fd(): opening the path
// again would break our own lease. It is what the save engine saves
// (config/save/Save.h).
class FileReservation : public SaveTarget {
public:
    explicit FileReservation(const std::filesystem::path& path, const WriteSeams& seams = {});
    // Only looks (see LookOnly): the file is found as a save would find it,
    // through O_PATH, and opened for reading only when a copy of ours is
    // there to judge it by.
    FileReservation(const std::filesystem::path& path, LookOnly);
    ~FileReservation() override;
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    Availability availability() const { return availability_; }
    bool held() const { return fd_ >= 0 && !looking_; }
    // Whether the kernel guards the file for us; else only /proc was asked.
    bool leased() const { return leased_; }
    int fd() const { return fd_; }
    // The file's name in the folder it was found in (trusted links resolved).
    const std::string& name() const override { return name_; }
    // Takes the file's size and time as they are now: after we rewrote it ourselves.
    void refresh() override;
    // Why the file is not held, in the user's words (see platform/SaveTexts.h):
    // what the reservation met, read-only file or file system, the holder's
    // name and process id, another save... Empty while held.
    const std::string& reason() const { return reason_; }

    // True while nobody else opened the file (the lease is unbroken, or /proc
    // shows no other holder), nobody changed its size or time, and the path
    // still names it.
    bool stillExclusive() const override;
    // The lease alone: a cheap test between pieces of a long write. Always
    // true without a lease.
    bool leaseUnbroken() const override;
    // Without a lease, only root's: /proc shows an account its own processes.
    bool seesEveryOpener() const override;
    std::string saverTag() const override;

    void release();

    // What the save engine works through.
    SaveFile& file() override;
    SaveFolder& folder() override;
    const std::string& shownPath() const override { return shown_; }
    FileFacts facts() const override { return FactsOf(status_, status_); }
    std::span<const CopyFolder> copyFolders() override;
    // Without a lease a replacement would not be ours to rename.
    bool mayReplace() const override { return leased_; }
    bool matchReplacement(SaveFile& created) override;
    void shareCopy(SaveFile& created) override;
    // A look cannot lock our savers out; it finds none at work on the file.
    bool liveSavesExcluded() const override
    {
        return looking_ ? NoSaveInLocks(status_) : saveLocked_;
    }
    bool takeForWriting() override { return !looking_ && stillExclusive(); }
    void afterFirstWrite() override;
    void beforeCommit() override;

    // The mark, an extended attribute of the file (platform/posix/CopyMark.cpp).
    bool markCopy(std::string_view mark) override;
    std::optional<std::string> copyMark() override;
    bool removeCopyMark() override;
    MarkedFolder markedFolder(const std::string& account) override;

private:
    int fd_ = -1;
    int dirFd_ = -1;
    int stateFd_ = -1;
    std::string name_;
    std::string reason_;
    bool leased_ = false;
    bool saveLocked_ = false;
    Availability availability_ = Availability::Missing;
    std::filesystem::path target_;
    std::string shown_;
    struct stat status_ {};
    WriteSeams seams_;
    std::optional<PosixFile> file_;
    std::optional<PosixFolder> folder_;
    int lookFd_ = -1; // the state folder, only looked in
    bool looking_ = false;
    int readFd_ = -1; // a look's, once it must read the file
    std::optional<PosixFolder> stateFolder_;
    int markedFd_ = -1; // another account's state folder, for root
    std::optional<PosixFolder> markedFolder_;
    std::vector<CopyFolder> copyFolders_;
};

} // namespace quenz

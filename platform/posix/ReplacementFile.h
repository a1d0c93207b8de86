#pragma once

#include "platform/posix/FileReservation.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// New content for a reserved file, saved so that the old bytes survive any
// failure or kill. Where a new file renamed over the old one keeps everything
// (owner, group, mode, extended attributes and so ACLs, a single link), the
// new content is written beside it and put in its place by one rename. Else,
// and wherever no lease could be had, the file is rewritten in place, as
// trusted editors do: a complete, synced copy of the old bytes is kept beside
// it under a fixed name (.<name>.quenz-backup), or in the state folder (see
// SaveCopy.h), until the new bytes are synced; the copy's journal records
// each piece before it goes in. A failure puts the old bytes back; a copy
// left by a killed save is rolled back by the next save (RollBackInterruptedSave),
// never overwritten. Temporary files left by a killed replacement
// (.<name>.quenz-*.tmp) are removed by the next save.
class ReplacementFile {
public:
    // oldSize: how many bytes of the file were read through the reservation;
    // they are the old bytes. Throws PlatformError(CannotCreateFileText(...))
    // naming shownPath or the copy beside it.
    ReplacementFile(const FileReservation& original, std::int64_t oldSize,
                    std::string_view shownPath, WriteSeams seams = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText); in place, the old bytes
    // are back when it does.
    void write(std::string_view bytes);
    // Appends the old bytes [offset, offset + length), copied file to file
    // by the kernel where it can. Throws as write() does.
    void copyRange(std::int64_t offset, std::int64_t length);
    // Old bytes from offset, read from wherever they are whole (in place:
    // the copy); fewer than into holds only at their end, none once the save
    // has given the file up.
    std::size_t readOld(std::int64_t offset, std::span<char> into);

    // Makes the new content durable and the file's own. Returns false and
    // leaves the file to the other process when the reservation was lost
    // meanwhile (another process opened the file, changed it, or renamed
    // another file to its name). Throws PlatformError(kStreamWriteErrorText)
    // when a write, sync or rename fails.
    bool commit();

    // Whether the file is rewritten in place rather than replaced.
    bool inPlace() const { return inPlace_; }
    // Why commit() will refuse though nothing was lost: the copy of an
    // interrupted save, kept for the user, holds the name an in-place save
    // needs. Empty otherwise.
    const std::string& refusal() const { return refusal_; }
    // What the user is told once, whatever the outcome: something foreign at
    // the copy's name that a save by rename went past.
    const std::vector<std::string>& notices() const { return notices_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    bool prepareReplacement(std::string_view shownPath);
    void makeBackup();
    void dropBackup() noexcept;
    void flush();
    void writeAll(const char* data, std::size_t size);
    void writeInPlace(const char* data, std::size_t size);
    void noteFirstWrite();
    void stopInPlace();
    bool restore() noexcept;
    [[noreturn]] void restoreAndFail();
    bool linkUnnamed();
    void discard() noexcept;

    const FileReservation& original_;
    std::int64_t oldSize_ = 0;
    int backupFd_ = -1;         // in place: the copy, read while the file is rewritten
    bool sourceShrunk_ = false; // the old bytes ended early: the file changed under us
    WriteSeams seams_;
    std::string baseName_;
    std::string backupName_;
    std::string copyBase_; // the name the copy's temporary names are made from
    std::string shownBackup_;
    std::string refusal_;
    std::vector<std::string> notices_;
    int copyDirFd_ = -1;          // the folder the copy goes to
    std::int64_t journalEnd_ = 0; // in place: where the copy's next journal record goes
    std::string tempName_;        // empty while the new content has no name
    int dirFd_ = -1;
    int fd_ = -1; // the replacement; in place, the reservation's own
    bool unnamed_ = false;
    bool inPlace_ = false;
    bool backedUp_ = false; // in place: the copy exists, the file may differ
    bool lost_ = false;     // in place: the reservation was lost, nothing more is written
    bool committed_ = false;
    bool wroteFirst_ = false;
    std::int64_t offset_ = 0; // in place: bytes of new content written so far
    std::string buffer_;
    std::size_t used_ = 0;
};

} // namespace quenz

#pragma once

#include "platform/posix/FileReservation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quenz {

// New content for a reserved file, saved so that the old bytes survive any
// failure or kill. Where a new file renamed over the old one keeps everything
// (owner, group, mode, extended attributes and so ACLs, a single link), the
// new content is written beside it and put in its place by one rename. Else,
// and wherever no lease could be had, the file is rewritten in place, as
// trusted editors do: a complete, synced copy of the old bytes is kept beside
// it under a fixed name (.<name>.quenz-backup) until the new bytes are synced.
// A failure puts the old bytes back; a copy left by a killed save is reported,
// never overwritten, by every later save. Temporary files left by a killed
// replacement (.<name>.quenz-*.tmp) are removed by the next save.
class ReplacementFile {
public:
    // oldBytes: the file's whole content as read through the reservation; it
    // must outlive this object. Throws PlatformError(CannotCreateFileText(...))
    // naming shownPath or the copy beside it.
    ReplacementFile(const FileReservation& original, std::string_view oldBytes,
                    std::string_view shownPath, WriteSeams seams = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText); in place, the old bytes
    // are back when it does.
    void write(std::string_view bytes);

    // Makes the new content durable and the file's own. Returns false and
    // leaves the file to the other process when the reservation was lost
    // meanwhile (another process opened the file, changed it, or renamed
    // another file to its name). Throws PlatformError(kStreamWriteErrorText)
    // when a write, sync or rename fails.
    bool commit();

    // Whether the file is rewritten in place rather than replaced.
    bool inPlace() const { return inPlace_; }

private:
    bool prepareReplacement(std::string_view shownPath);
    void makeBackup();
    void dropBackup() noexcept;
    void flush();
    void writeAll(const char* data, std::size_t size);
    void writeInPlace(const char* data, std::size_t size);
    void stopInPlace();
    bool restore() noexcept;
    [[noreturn]] void restoreAndFail();
    bool linkUnnamed();
    void discard() noexcept;

    const FileReservation& original_;
    std::string_view oldBytes_;
    WriteSeams seams_;
    std::string baseName_;
    std::string backupName_;
    std::string shownBackup_;
    std::string tempName_; // empty while the new content has no name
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

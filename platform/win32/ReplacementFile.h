#pragma once

#include "platform/win32/FileReservation.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// New content for a reserved file, saved so that the old bytes survive any
// failure or kill. Where a new file put in the old one's place keeps what
// the old one had (attributes, owner and access rights, a single link), the
// new content is written complete into a temporary file beside it, flushed,
// and moved over the old one by MoveFileExW. Else the file is rewritten in
// place through a handle that shares nothing, after a complete, flushed copy
// of the old bytes was put beside it under a fixed name
// (.<name>.quenz-backup), kept until the new bytes are flushed, its journal
// recording each piece before it goes in. A failure puts the old bytes back;
// a copy left by a killed save is rolled back by the next save
// (RollBackInterruptedSave), never overwritten. Temporary files left by a killed
// replacement (.<name>.quenz-*.tmp) are removed by the next save.
class ReplacementFile {
public:
    // oldSize: how many bytes of the file were read through the reservation
    // (ReadReservedFile or ReadReservedBytes); they are the old bytes, kept
    // in memory on this system. Throws PlatformError(CannotCreateFileText(...))
    // naming shownPath or the copy beside it.
    ReplacementFile(const FileReservation& original, std::int64_t oldSize,
                    std::string_view shownPath, WriteSeams seams = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText); in place, the old bytes
    // are back when it does.
    void write(std::string_view bytes);
    // Appends the old bytes [offset, offset + length). Throws as write() does.
    void copyRange(std::int64_t offset, std::int64_t length);
    // Old bytes from offset; fewer than into holds only at their end.
    std::size_t readOld(std::int64_t offset, std::span<char> into);

    // Makes the new content durable and the file's own. Returns false and
    // leaves the file to the other process when the reservation was lost
    // meanwhile (another process opened or changed the file). Throws
    // PlatformError(kStreamWriteErrorText) when a write, flush or move fails.
    bool commit();

    // Whether the file is rewritten in place rather than replaced.
    bool inPlace() const { return inPlace_; }
    // Why commit() refuses though nothing was lost, and what the user is
    // told once whatever the outcome; on Windows neither has anything yet.
    const std::string& refusal() const { return refusal_; }
    const std::vector<std::string>& notices() const { return notices_; }

private:
    bool prepareReplacement(std::string_view shownPath);
    bool matchSecurity();
    void makeBackup();
    void dropBackup() noexcept;
    bool sync(void* handle);
    void flush();
    void writeAll(const char* data, std::size_t size);
    bool restore() noexcept;
    [[noreturn]] void restoreAndFail();
    void discard() noexcept;

    const FileReservation& original_;
    std::string_view oldBytes_;
    WriteSeams seams_;
    std::filesystem::path tempPath_; // empty while no temporary file exists
    std::filesystem::path backupPath_;
    std::string shownBackup_;
    std::string refusal_;
    std::vector<std::string> notices_;
    // In place: the copy, held open sharing no writes or deletion until the
    // save is done, so that a later save can tell a live save from a killed
    // one; its journal grows at its end.
    void* backupHandle_ = nullptr;
    void* handle_ = nullptr; // the temporary file, or in place the original
    bool inPlace_ = false;
    bool backedUp_ = false; // in place: the copy exists, the file may differ
    bool lost_ = false;     // in place: the reservation was lost, nothing is written
    bool committed_ = false;
    bool wroteFirst_ = false;
    std::uint64_t offset_ = 0;
    std::string buffer_;
    std::size_t used_ = 0;
};

} // namespace quenz

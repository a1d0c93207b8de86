#pragma once

#include "platform/FileReservation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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
    ReplacementFile(const FileReservation& original, QByteArrayView oldBytes,
                    const QString& shownPath, WriteSeams seams = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText); in place, the old bytes
    // are back when it does.
    void write(QByteArrayView bytes);

    // Makes the new content durable and the file's own. Returns false and
    // leaves the file to the other process when the reservation was lost
    // meanwhile (another process opened the file, changed it, or renamed
    // another file to its name). Throws PlatformError(kStreamWriteErrorText)
    // when a write, sync or rename fails.
    bool commit();

    // Whether the file is rewritten in place rather than replaced.
    bool inPlace() const { return inPlace_; }

private:
    bool prepareReplacement(const QString& shownPath);
    void makeBackup();
    void dropBackup() noexcept;
    void flush();
    void writeAll(const char* data, qsizetype size);
    void writeInPlace(const char* data, qsizetype size);
    void stopInPlace();
    bool restore() noexcept;
    [[noreturn]] void restoreAndFail();
    bool linkUnnamed();
    void discard() noexcept;

    const FileReservation& original_;
    QByteArrayView oldBytes_;
    WriteSeams seams_;
    QByteArray baseName_;
    QByteArray backupName_;
    QString shownBackup_;
    QByteArray tempName_; // empty while the new content has no name
    int dirFd_ = -1;
    int fd_ = -1; // the replacement; in place, the reservation's own
    bool unnamed_ = false;
    bool inPlace_ = false;
    bool backedUp_ = false; // in place: the copy exists, the file may differ
    bool lost_ = false;     // in place: the reservation was lost, nothing more is written
    bool committed_ = false;
    bool wroteFirst_ = false;
    qint64 offset_ = 0; // in place: bytes of new content written so far
    QByteArray buffer_;
    qsizetype used_ = 0;
};

} // namespace quenz

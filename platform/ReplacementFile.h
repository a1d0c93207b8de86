#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace quenz {

class FileReservation;

// Seams for tests that must make the write fail or interleave with another
// process; left empty, the real calls run.
struct WriteSeams {
    std::function<int(int fd)> syncFile;
    // Runs once the new content is durable, just before the reservation is checked.
    std::function<void(const FileReservation&)> beforeCommit;
};

// New content for a reserved file, written beside it and put in its place by
// one rename, so that the old bytes stay whole until the new ones are on disk.
// The original's mode is copied and its owner kept where permitted. Whatever
// was created is removed unless commit() succeeded.
class ReplacementFile {
public:
    // Throws PlatformError(CannotCreateFileText(shownPath, ...)).
    ReplacementFile(const FileReservation& original, const QString& shownPath,
                    WriteSeams seams = {});
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText).
    void write(QByteArrayView bytes);

    // Syncs the content and renames it over the original. Returns false and
    // replaces nothing when the reservation was lost meanwhile (another process
    // opened the file, or another file was renamed to its name): their file is
    // kept. Throws PlatformError(kStreamWriteErrorText) when a sync or the
    // rename fails.
    bool commit();

private:
    void flush();
    void writeAll(const char* data, qsizetype size);
    bool linkUnnamed();
    void discard() noexcept;

    const FileReservation& original_;
    WriteSeams seams_;
    QByteArray baseName_;
    QByteArray tempName_; // empty while the new content has no name
    int dirFd_ = -1;
    int fd_ = -1;
    bool unnamed_ = false;
    bool committed_ = false;
    QByteArray buffer_;
    qsizetype used_ = 0;
};

} // namespace quenz

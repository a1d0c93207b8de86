#pragma once

#include "platform/Availability.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quenz {

class FileReservation;

// Seams for tests that must make the write fail or interleave with another
// process; left empty, the real calls run.
struct WriteSeams {
    // Stands in for FlushFileBuffers(handle); false fails the save.
    std::function<bool(void* handle)> syncFile;
    // Runs once, after the first piece of new content went out.
    std::function<void(const FileReservation&)> afterFirstWrite;
    // Runs once the new content is durable, just before the reservation is checked.
    std::function<void(const FileReservation&)> beforeCommit;
};

// What tells one state of a file from another: which file it is and when and
// how far it was last written.
struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
    std::uint32_t attributes = 0;
    std::uint32_t links = 0;

    bool sameContent(const FileIdentity& other) const
    {
        return volume == other.volume && index == other.index && size == other.size &&
               writeTime == other.writeTime;
    }
};

// The availability test the consuming program's side expects on Windows: the
// file exists, and it opens for reading and writing with no sharing at all,
// so nobody else has it open; the handle is closed again at once, since a
// held handle would keep the file from being replaced. What is reserved is
// the file's identity: a save goes ahead only while nobody else has the file
// open and it is still the file that was read, unchanged.
class FileReservation {
public:
    explicit FileReservation(const std::filesystem::path& path, const WriteSeams& seams = {});

    Availability availability() const { return availability_; }
    bool held() const { return held_; }
    // Why the file is not held, in the user's words (see platform/SaveTexts.h);
    // empty while held.
    const std::string& reason() const { return reason_; }
    // The full path, links resolved: the name the new content replaces.
    const std::filesystem::path& target() const { return target_; }
    // The file as it was when reserved or, once read, as it was read.
    const FileIdentity& identity() const { return identity_; }

    // True while the file opens with no sharing once more and is the one
    // reserved, unchanged.
    bool stillExclusive() const;
    // Takes the file as it is now: after we rewrote it ourselves.
    void refresh();

    void release() { held_ = false; }

    // The bytes the last ReadReservedFile read, kept for the save: this
    // system's part reads the file whole rather than in pieces.
    const std::string& readBytes() const { return readBytes_; }

private:
    friend std::string ReadReservedFile(const FileReservation& file, std::string_view shownPath);
    friend std::size_t ReadReservedBytes(const FileReservation& file, std::int64_t offset,
                                         std::span<char> into, std::string_view shownPath);

    bool held_ = false;
    Availability availability_ = Availability::Missing;
    std::string reason_;
    std::filesystem::path target_;
    mutable FileIdentity identity_;
    mutable std::string readBytes_;
    mutable bool read_ = false;
};

// The whole content of a reserved file, read with read sharing only, so
// nobody writes it while it is read. Throws PlatformError with
// CannotOpenFileText(shownPath, ...) when it cannot be read.
std::string ReadReservedFile(const FileReservation& file, std::string_view shownPath);

// Bytes of a reserved file from offset, as ReadReservedFile read them (it
// reads them on the first call); fewer than into holds only at the end.
std::size_t ReadReservedBytes(const FileReservation& file, std::int64_t offset,
                              std::span<char> into, std::string_view shownPath);

// The identity of an open file; false when the system cannot tell it.
bool IdentityOf(void* handle, FileIdentity& identity);

} // namespace quenz

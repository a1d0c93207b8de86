#pragma once

#include "platform/Availability.h"
#include "platform/SaveFiles.h"
#include "platform/win32/SystemFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenz {

class FileReservation;

// Seams for tests that must make the write fail or interleave with another
// process; left empty, the real calls run.
struct WriteSeams {
    // Stands in for FlushFileBuffers(handle) of the new content: the
    // replacement, or the file in place; false fails the save.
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
// open and it is still the file that was read, unchanged. It is read whole,
// with read sharing only, on first use; once taken for writing, it is held
// open sharing nothing, and read and written through that handle.
// It is what the save engine saves (config/save/Save.h).
class FileReservation : public SaveTarget {
public:
    explicit FileReservation(const std::filesystem::path& path, const WriteSeams& seams = {});
    // Only looks (see LookOnly): the file's identity through a handle that
    // asks for no access, its bytes read sharing everything, for recovery
    // to judge a copy by where the file cannot be reserved.
    FileReservation(const std::filesystem::path& path, LookOnly);
    ~FileReservation() override;
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    Availability availability() const { return availability_; }
    bool held() const { return held_; }
    // Why the file is not held, in the user's words (see platform/SaveTexts.h);
    // empty while held.
    const std::string& reason() const { return reason_; }
    // The file as it was when reserved or, once read, as it was read.
    const FileIdentity& identity() const { return identity_; }

    // True while nobody else has the file open (it opens with no sharing
    // once more, or we hold it so) and it is the one reserved, unchanged.
    bool stillExclusive() const override;
    // Takes the file as it is now: after we rewrote it ourselves.
    void refresh() override;

    void release();

    // What the save engine works through.
    SaveFile& file() override;
    SaveFolder& folder() override;
    const std::string& name() const override { return name_; }
    const std::string& shownPath() const override { return shown_; }
    FileFacts facts() const override;
    // No state folder here: the copy is beside the file or nowhere.
    std::span<const CopyFolder> copyFolders() override;
    bool mayReplace() const override;
    bool matchReplacement(SaveFile& created) override;
    void shareCopy(SaveFile&) override {}
    // The copy opens sharing nothing, which a live save's open handle refuses.
    bool liveSavesExcluded() const override { return true; }
    bool takeForWriting() override;
    bool leaseUnbroken() const override { return true; }
    // Opened sharing nothing, the file refuses every other opener, whoever's.
    bool seesEveryOpener() const override { return true; }
    std::string saverTag() const override { return CurrentUserText(); }
    void afterFirstWrite() override;
    void beforeCommit() override;

private:
    // Reads from the bytes read whole until taken, then through the handle.
    class Content : public SaveFile {
    public:
        explicit Content(FileReservation& owner) : owner_(owner) {}
        std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) override;
        bool writeAt(std::uint64_t offset, std::string_view bytes) override;
        bool truncate(std::uint64_t length) override;
        bool sync() override;
        std::optional<FileFacts> facts() override;

    private:
        FileReservation& owner_;
    };

    bool readWhole();
    bool matchSecurity(void* created);
    void letGo();

    bool held_ = false;
    bool looking_ = false;
    Availability availability_ = Availability::Missing;
    std::string reason_;
    std::filesystem::path target_;
    std::string name_;
    std::string shown_;
    FileIdentity identity_;
    WriteSeams seams_;
    std::string bytes_; // the file read whole, until it is taken
    bool read_ = false;
    std::optional<Win32File> writer_; // taken for writing: held sharing nothing
    Content content_{*this};
    std::optional<Win32Folder> folder_;
    CopyFolder copyFolder_;
};

// The identity of an open file; false when the system cannot tell it.
bool IdentityOf(void* handle, FileIdentity& identity);

} // namespace quenz

#pragma once

// The save engine's file operations on POSIX and Linux: descriptors,
// O_TMPFILE, copy_file_range, renameat.

#include "platform/SaveFiles.h"

#include <functional>
#include <string>
#include <sys/stat.h>

namespace quenz {

class PosixFile : public SaveFile {
public:
    // Takes fd when owned; a borrowed one stays open.
    PosixFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~PosixFile() override;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    int fd() const { return fd_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) override;
    bool writeAt(std::uint64_t offset, std::string_view bytes) override;
    bool truncate(std::uint64_t length) override;
    bool sync() override;
    std::optional<FileFacts> facts() override;
    std::optional<std::uint64_t> copyFrom(SaveFile& from, std::uint64_t fromOffset,
                                          std::uint64_t toOffset, std::uint64_t length) override;

    // Stands in for fsync in tests.
    std::function<int(int fd)> syncSeam;
    // Set while the file has only a temporary name in folder (or none).
    int tempFolder = -1;
    std::string tempName;
    bool unnamed = false;

protected:
    int fd_;
    bool owned_;
};

// Facts of a stat, judged against the file being saved.
FileFacts FactsOf(const struct stat& found, const struct stat& file);

class PosixFolder : public SaveFolder {
public:
    // dirFd is borrowed; file is the file being saved, as reserved.
    PosixFolder(int dirFd, const struct stat& file) : dirFd_(dirFd), file_(file) {}
    // Another account's state folder: only what keeper owns can be its copy.
    PosixFolder(int dirFd, const struct stat& file, uid_t keeper)
        : dirFd_(dirFd), file_(file), keeper_(keeper)
    {
    }

    int fd() const { return dirFd_; }
    std::optional<FileFacts> look(const std::string& name) override;
    std::unique_ptr<SaveFile> open(const std::string& name) override;
    Created create(const std::string& stem, std::unique_ptr<SaveFile>& made) override;
    bool name(SaveFile& created, const std::string& name) override;
    Replaced replace(SaveFile& created, const std::string& name) override;
    bool remove(const std::string& name) override;
    bool sync() override;
    void removeLeftoverTemps(const std::string& stem) override;
    std::vector<std::string> namesStartingWith(const std::string& prefix) override;
    std::string errorText() const override;
    bool outOfSpace() const override;

private:
    static bool fail();

    int dirFd_;
    const struct stat& file_;
    std::optional<uid_t> keeper_;
};

} // namespace quenz

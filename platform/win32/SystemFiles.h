#pragma once

// The save engine's file operations on Windows: handles, full paths (in the
// \\?\ form where they are long), renames through a handle, MoveFileExW.
// Handles are void* here, so that windows.h stays out of the portable code.

#include "platform/SaveFiles.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenz {

class Win32File : public SaveFile {
public:
    // Takes handle when owned; a borrowed one stays open.
    Win32File(void* handle, bool owned) : handle_(handle), owned_(owned) {}
    ~Win32File() override;
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    void* handle() const { return handle_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) override;
    bool writeAt(std::uint64_t offset, std::string_view bytes) override;
    bool truncate(std::uint64_t length) override;
    bool sync() override;
    std::optional<FileFacts> facts() override;
    // Closes the handle before the file goes away; a move needs it closed.
    void close();

    // Stands in for FlushFileBuffers in tests; false fails the sync.
    std::function<bool(void* handle)> syncSeam;
    // Set while the file has only a temporary name: it goes with the object.
    std::filesystem::path tempPath;

private:
    void* handle_;
    bool owned_;
};

// What an open handle is; ownerCouldWrite is left true.
std::optional<FileFacts> FactsOfHandle(void* handle);

// The account this process runs as, its SID in the S-1-5-... form.
std::string CurrentUserText();

// Keeps error as the failure errorText() tells; false, for returning.
bool Win32Failed(unsigned long error);
// The last failure here, on this thread.
unsigned long LastWin32Failure();

class Win32Folder : public SaveFolder {
public:
    // Both full paths: the folder, and the file being saved in it, whose
    // owner may own a copy of it.
    Win32Folder(std::filesystem::path folder, std::filesystem::path file);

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
    std::filesystem::path pathOf(const std::string& name) const;
    bool ownerCouldWrite(void* handle);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::wstring fileName_;
    std::string fileNameUtf8_;
    std::vector<unsigned char> fileOwner_; // the file's owner, once read
    bool ownerRead_ = false;
};

} // namespace quenz

#pragma once

#include "pictures/Picture.h"

#include <cstddef>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace quenz::win32 {

// A file the picture was decoded from, held open for its regions.
class HeldFile : public PictureFile {
public:
    explicit HeldFile(HANDLE handle) : handle_(handle) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() override { CloseHandle(handle_); }
    HANDLE handle() const { return handle_; }

    // A duplicate of file, for a picture to hold; none when it cannot be had.
    static std::shared_ptr<const HeldFile> Duplicate(HANDLE file);

private:
    HANDLE handle_;
};

// One run of QuenzPictureDecoder.exe, from beside the executable, on the open
// file, inside a job that kills it past about 1 GiB of memory or 10 s of CPU
// time, and with the window; its reply is drained as it comes, up to most
// bytes. Throws PlatformError with the cannot-open text when the decoder is
// missing, "Invalid stream format" when it cannot be started.
class DecoderRun {
public:
    DecoderRun(HANDLE file, const std::wstring& arguments, std::size_t most);
    DecoderRun(const DecoderRun&) = delete;
    DecoderRun& operator=(const DecoderRun&) = delete;
    ~DecoderRun(); // kills what still runs, and waits for it

    HANDLE process() const { return process_; }
    void kill() const;
    // Once the process has ended or been killed: its whole reply, or nothing
    // when it did not end well.
    std::vector<char> reply();

private:
    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
    HANDLE reader_ = nullptr;
    std::vector<char> reply_;
    std::thread drain_;
};

} // namespace quenz::win32

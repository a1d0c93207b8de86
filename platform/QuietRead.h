#pragma once

#include <filesystem>
#include <string>

namespace quenz {

// How far a read of a file got.
enum class ReadState {
    Read,       // the file was read
    Missing,    // nothing at the path
    Unreadable, // something is there but it cannot be read as a file
};

struct QuietRead {
    ReadState state = ReadState::Missing;
    std::string bytes;
    // The system's description of the error when not read, for display.
    std::string error;
};

// The whole file, read without taking a lease or lock and without changing
// anything, not even the access time where the system lets us keep it, so
// the consuming program never notices. A FIFO or device at the path does not
// block. Each system's part implements it.
QuietRead ReadFileQuietly(const std::filesystem::path& path);

} // namespace quenz

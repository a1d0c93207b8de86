#pragma once

#include "platform/SaveTexts.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenz {

// How far a read of a file got.
enum class ReadState {
    Read,       // the file was read
    Missing,    // nothing at the path
    Unreadable, // something is there but it cannot be read as a file
};

// The most of a file that is read: the keys are near the top of any real
// configuration file, and a huge or growing one must not stall the reader.
inline constexpr std::size_t kQuietReadLimit = std::size_t{4} * 1024 * 1024;

struct QuietRead {
    ReadState state = ReadState::Missing;
    std::string bytes;
    // The file goes on past the limit; bytes hold its beginning.
    bool cut = false;
    // The system's description of the error when not read, for display.
    std::string error;
    // When not read for what the file is rather than for a failure: why, in
    // the words a save gives for the same file (platform/SaveTexts.h) —
    // missing, not a regular file, closed to us, a link not followed, held
    // by a save. Empty when the system failed.
    std::string reason;
    // Not read because a save holds the file for a moment: try again shortly.
    bool busy = false;
};

// The file's first limit bytes (at most kQuietReadLimit), read without
// taking a lease or lock and without changing anything, not even the access
// time where the system lets us keep it, so the consuming program never
// notices. A FIFO or device at the path does not block. Each system's part
// implements it.
QuietRead ReadFileQuietly(const std::filesystem::path& path, std::size_t limit = kQuietReadLimit);

} // namespace quenz

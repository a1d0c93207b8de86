#pragma once

#include <cstddef>
#include <cstdint>

namespace quenz {

// Reads or writes all of size bytes, going on after a signal or a short
// transfer; false with errno set when that cannot be done (ENOSPC where the
// system wrote nothing and said no more). Reads at an offset fail at the end
// of the file.
bool ReadWholeAt(int fd, char* data, std::size_t size, std::int64_t offset);
bool WriteWholeAt(int fd, const char* data, std::size_t size, std::int64_t offset);
// At the descriptor's own position.
bool WriteWhole(int fd, const char* data, std::size_t size);

// Copies length bytes from one file to another, in the kernel where the
// file systems let it, else through a buffer. A null toOffset writes at the
// file position. Returns the bytes copied, fewer when from ended first, or
// -1 with errno set.
std::int64_t CopyBytes(int from, std::int64_t fromOffset, int to, std::int64_t* toOffset,
                       std::int64_t length);

} // namespace quenz

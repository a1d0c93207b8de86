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

} // namespace quenz

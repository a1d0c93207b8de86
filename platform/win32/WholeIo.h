#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace quenz {

// Reads or writes all of size bytes, going on after a short transfer; false
// when that cannot be done (a read past the end included). At an offset, or
// at the handle's own position.
bool ReadWholeAt(HANDLE file, char* data, std::size_t size, std::uint64_t offset);
bool WriteWholeAt(HANDLE file, const char* data, std::size_t size, std::uint64_t offset);
bool WriteWhole(HANDLE file, const char* data, std::size_t size);

} // namespace quenz

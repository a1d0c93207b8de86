/*
 * Builds transfers that move all bytes or report failure out of ReadFile and WriteFile, which may
 * move fewer than asked. Each public function hands Whole a lambda making one call, and Whole
 * repeats it until size is reached or a call moves nothing.
 */
#include "platform/win32/WholeIo.h"

namespace quenz {

namespace {

// Splits the offset into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(offset >> 32);
    return at;
}

// One loop for every kind of transfer: transfer moves at most want bytes
// from done bytes on and says how many it moved, 0 for none.
template <typename Transfer> bool Whole(std::size_t size, Transfer transfer)
{
    for (std::size_t done = 0; done < size;) {
        // A DWORD cannot hold every size_t, so a call asks for at most 1 GiB: 2.5 GiB go as 1, 1
        // and 0.5. Size 0 succeeds without a call.
        const DWORD want = DWORD(size - done < (1u << 30) ? size - done : (1u << 30));
        const DWORD moved = transfer(done, want);
        if (moved == 0)
            return false;
        done += moved;
    }
    return true;
}

} // namespace

bool ReadWholeAt(HANDLE file, char* data, std::size_t size, std::uint64_t offset)
{
    return Whole(size, [&](std::size_t done, DWORD want) {
        OVERLAPPED at = At(offset + done);
        DWORD got = 0;
        return ::ReadFile(file, data + done, want, &got, &at) ? got : 0;
    });
}

bool WriteWholeAt(HANDLE file, const char* data, std::size_t size, std::uint64_t offset)
{
    return Whole(size, [&](std::size_t done, DWORD want) {
        OVERLAPPED at = At(offset + done);
        DWORD written = 0;
        return ::WriteFile(file, data + done, want, &written, &at) ? written : 0;
    });
}

bool WriteWhole(HANDLE file, const char* data, std::size_t size)
{
    return Whole(size, [&](std::size_t done, DWORD want) {
        DWORD written = 0;
        return ::WriteFile(file, data + done, want, &written, nullptr) ? written : 0;
    });
}

} // namespace quenz

#include "platform/Console.h"

#include "platform/Text.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace quenz {

namespace {

// Standard output and error carry the bytes written, as on every other
// system: no "\n" grows into CR LF, so a script reads the same bytes from
// the Windows program as from the Linux one.
const bool kBinaryStreams = [] {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    return true;
}();

} // namespace

bool WriteConsoleText(std::FILE* stream, std::string_view text)
{
    // A console shows characters, whatever its code page: hand it UTF-16.
    // Redirected, the bytes are UTF-8, which pipes and files keep whole.
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const std::u16string units = Utf16FromUtf8Lossy(text);
        const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
        std::size_t left = units.size();
        while (left > 0) {
            const DWORD chunk = DWORD(left < 16384 ? left : 16384);
            DWORD written = 0;
            if (!::WriteConsoleW(handle, wide, chunk, &written, nullptr) || written == 0)
                return false;
            wide += written;
            left -= written;
        }
        return true;
    }
    std::fflush(stream);
    ::_setmode(::_fileno(stream), _O_BINARY);
    const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && whole;
}

} // namespace quenz

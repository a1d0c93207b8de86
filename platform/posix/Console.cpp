/*
 * Writes UTF-8 text to a stream in the locale's charset.
 */
#include "platform/Console.h"

#include "platform/Charset.h"
#include "platform/LineFile.h"
#include "platform/PlatformError.h"

#include <string>

namespace quenz {

bool WriteConsoleText(std::FILE* stream, std::string_view text)
{
    std::string bytes;
    try {
        bytes = EncodeText(text, TextEncoding::LocaleCharset, LocaleCharset());
    } catch (const PlatformError&) {
        // Text that cannot be encoded goes out with its bytes unchanged instead of being dropped.
        bytes = text;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // Flushing comes first so that it happens even after a short write; buffered output may fail
    // only here.
    return std::fflush(stream) == 0 && written;
}

} // namespace quenz

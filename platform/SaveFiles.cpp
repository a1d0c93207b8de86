/*
 * Copies between two open files through a memory buffer, using only their readAt and writeAt.
 */
#include "platform/SaveFiles.h"

#include <algorithm>
#include <vector>

namespace quenz {

std::optional<std::uint64_t> SaveFile::copyFrom(SaveFile& from, std::uint64_t fromOffset,
                                                std::uint64_t toOffset, std::uint64_t length)
{
    // 600 KiB goes as pieces of 256, 256 and 88; length 0 skips the loop.
    std::vector<char> buffer(std::size_t(std::min<std::uint64_t>(length, 256 * 1024)));
    std::uint64_t done = 0;
    while (done < length) {
        const auto piece = std::size_t(std::min<std::uint64_t>(length - done, buffer.size()));
        const std::optional<std::size_t> got =
            from.readAt(fromOffset + done, std::span(buffer.data(), piece));
        if (!got)
            return std::nullopt;
        // At the end of from, done would stop growing and the loop never finish.
        if (*got == 0)
            break;
        // A failure leaves earlier pieces written, their count unreported.
        if (!writeAt(toOffset + done, std::string_view(buffer.data(), *got)))
            return std::nullopt;
        done += *got;
    }
    return done;
}

} // namespace quenz

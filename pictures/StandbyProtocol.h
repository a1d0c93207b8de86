#pragma once

#include <cstdint>
#include <sys/types.h>

// The messages between the window and a decoder helper waiting on standby,
// over a local packet socket: the window sends a request with the picture's
// and the reply's descriptors attached; the helper answers with the number
// of the process that decodes it, then with how that process ended.
namespace quenz::standby {

// The argument that starts the helper on standby, its socket as standard input.
inline constexpr const char* kArgument = "--standby";

struct Request {
    std::int32_t width = 0; // the picture is reduced to cover this, device pixels
    std::int32_t height = 0;
    std::int64_t addressSpaceBytes = 0;
    std::int32_t cpuSeconds = 0;
};

struct Answer {
    enum Kind : std::int32_t { Started = 1, Ended = 2 };
    std::int32_t kind = 0;
    std::int32_t value = 0; // Started: the decoding process; Ended: its wait status
};

} // namespace quenz::standby

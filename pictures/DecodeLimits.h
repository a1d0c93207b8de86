#pragma once

#include <chrono>
#include <cstdint>

namespace quenz {

// The hard limits of decoding one picture, on both systems: the child process
// that decodes a picture is held to all three, an in-process JPEG decode to
// the wall clock, past which it is cancelled.
struct DecodeLimits {
    std::int64_t addressSpaceBytes = std::int64_t{1} << 30;
    int cpuSeconds = 10;
    std::chrono::milliseconds wallClock{10'000};
};

} // namespace quenz

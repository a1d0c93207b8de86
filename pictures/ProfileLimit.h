#pragma once

#include <cstdint>

namespace quenz {

// The most colour profile bytes one picture may keep, in any format; a
// larger profile is left out and the pixels shown as stored.
inline constexpr std::int64_t kMaxProfileBytes = std::int64_t{16} * 1024 * 1024;

} // namespace quenz

#pragma once

namespace quenz::testing {

// How long a test waits for a state it needs before it fails. Generous on
// purpose: it costs time only when the state never comes, and a loaded
// machine may take many times as long as an idle one.
inline constexpr int kPatienceMs = 30000;

} // namespace quenz::testing

#pragma once

#include "pictures/DecodeLimits.h"

#include <sys/types.h>

namespace quenz {

// Holds the calling process, a child just forked to decode a picture, to what
// every decoding child is held to: a process group of its own, so that it is
// killed whole; killed with parent, and ended at once (status 127) when
// parent already ended; no more address space or CPU time than limits give,
// and no core file. Async-signal-safe, for the time between fork and exec or
// the decode. False when a limit could not be set: only ever because one
// already stricter was inherited, which only a privileged process may raise.
bool ConfineDecodingChild(pid_t parent, const DecodeLimits& limits);

} // namespace quenz

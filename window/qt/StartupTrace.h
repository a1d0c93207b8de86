#pragma once

#include <QLoggingCategory>

namespace quenz {

// Off unless QT_LOGGING_RULES turns on "quenz.startup.debug"; the start-up
// benchmark reads the line it writes at the first painted frame.
Q_DECLARE_LOGGING_CATEGORY(startupTrace)

// The monotonic clock in nanoseconds.
long long MonotonicNanoseconds();

// Call first thing in main().
void NoteMainStart();

// Writes, once, when main() started and when the window was first painted,
// both on the monotonic clock in nanoseconds.
void NoteFirstPaint();

} // namespace quenz

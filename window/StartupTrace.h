#pragma once

#include <QLoggingCategory>

namespace quenz {

// Off unless QT_LOGGING_RULES turns on "quenz.startup.debug"; the start-up
// benchmark reads the line it writes at the first painted frame.
Q_DECLARE_LOGGING_CATEGORY(startupTrace)

// Writes, once, the monotonic clock in nanoseconds when the window is first painted.
void NoteFirstPaint();

} // namespace quenz

/*
 * Logs a monotonic time stamp at the first call to NoteFirstPaint made while the category's debug
 * output is on.
 */
#include "window/StartupTrace.h"

#include <ctime>

namespace quenz {

Q_LOGGING_CATEGORY(startupTrace, "quenz.startup", QtWarningMsg)

void NoteFirstPaint()
{
    static bool noted = false;
    // With debug output off, noted stays false, so a later paint can still write the line.
    if (noted || !startupTrace().isDebugEnabled())
        return;
    noted = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    qCDebug(startupTrace, "first-paint %lld",
            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

} // namespace quenz

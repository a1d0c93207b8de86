/*
 * Keeps the time main() started in a file-wide variable and logs it beside the first paint's, so
 * NoteMainStart has to run before NoteFirstPaint.
 */
#include "window/qt/StartupTrace.h"

#include <ctime>

namespace quenz {

Q_LOGGING_CATEGORY(startupTrace, "quenz.startup", QtWarningMsg)

namespace {
long long mainStart = 0;
}

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void NoteMainStart()
{
    mainStart = MonotonicNanoseconds();
}

void NoteFirstPaint()
{
    static bool noted = false;
    if (noted || !startupTrace().isDebugEnabled())
        return;
    // Set after the check, so a paint while logging is off does not use up the line.
    noted = true;
    qCDebug(startupTrace, "main %lld first-paint %lld", mainStart, MonotonicNanoseconds());
}

} // namespace quenz

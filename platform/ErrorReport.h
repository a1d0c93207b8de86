#pragma once

#include "platform/MessageSink.h"

#include <QString>
#include <functional>

namespace quenz {

// The error's message with a "." added when its last character lies above
// U+002E, so "…format" gets one and "…!", "…\"" or "…)" do not.
QString ErrorReportText(const QString& message);

// The one place where an error raised by an event handler is caught: the
// handler ends, report gets ErrorReportText of its message, and the program
// goes on. Call it inside the slot, so nothing unwinds through Qt.
void RunReported(MessageSink& report, const std::function<void()>& handler);

} // namespace quenz

#pragma once

#include "platform/MessageSink.h"

#include <functional>
#include <string>
#include <string_view>

namespace quenz {

// The error's message with a "." added when its last character lies above
// U+002E, so "…format" gets one and "…!", "…\"" or "…)" do not.
std::string ErrorReportText(std::string_view message);

// The one place where an error raised by an event handler is caught: the
// handler ends, report gets ErrorReportText of its message (and the error's
// reason on a line of its own, when it has one), and the program goes on.
// Call it inside the handler, so nothing unwinds through the toolkit.
void RunReported(MessageSink& report, const std::function<void()>& handler);

} // namespace quenz

#include "platform/ErrorReport.h"

#include "platform/PlatformError.h"

#include <exception>

namespace quenz {

std::string ErrorReportText(std::string_view message)
{
    // Every byte of a character above U+007F is above "." too, so the last
    // byte tells.
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

void RunReported(MessageSink& report, const std::function<void()>& handler)
{
    std::string message;
    std::string reason;
    try {
        handler();
        return;
    } catch (const PlatformError& error) {
        message = error.text();
        reason = error.reason();
    } catch (const std::exception& error) {
        message = error.what();
    }
    // Shown outside the handler, so a nested event loop never runs inside it.
    report.showMessage(ErrorReportText(message) + (reason.empty() ? "" : '\n' + reason));
}

} // namespace quenz

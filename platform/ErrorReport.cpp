#include "platform/ErrorReport.h"

#include "platform/PlatformError.h"

#include <exception>

namespace quenz {

QString ErrorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void RunReported(MessageSink& report, const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const PlatformError& error) {
        message = error.text();
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    // Shown outside the handler, so a nested event loop never runs inside it.
    report.showMessage(ErrorReportText(message));
}

} // namespace quenz

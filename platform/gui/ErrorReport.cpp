/*
 * Runs a handler and shows an exception it throws as one message, ended with a period where
 * needed. An exception not derived from either caught type passes on to the caller.
 */
#include "platform/gui/ErrorReport.h"

#include "platform/PlatformError.h"
#include "platform/gui/MessageBox.h"

#include <exception>

namespace quenz {

QString ErrorReportText(const QString& message)
{
    // Compares character codes: letters and digits lie above "." and get a period, while ".", "!"
    // and ")" do not. Empty text stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

ErrorReportBox::ErrorReportBox(QWidget* owner, QString title)
    : owner_(owner), title_(std::move(title))
{
}

void ErrorReportBox::showMessage(const QString& text)
{
    CenteredMessageBox box(owner_, title_, text, QMessageBox::Critical);
    box.exec();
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

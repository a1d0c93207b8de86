#include "cli/ConsoleSink.h"

#include "platform/LineFile.h"
#include "platform/PlatformError.h"

namespace quenz {

QByteArray ConsoleBytes(const QString& text)
{
    try {
        return EncodeText(text, TextEncoding::LocaleCharset, LocaleCharset());
    } catch (const PlatformError&) {
        return text.toUtf8();
    }
}

void ConsoleSink::showMessage(const QString& text)
{
    const QByteArray line = ConsoleBytes(text) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream_);
    std::fflush(stream_);
}

} // namespace quenz

/*
 * Adapts the platform's UTF-16 title rule to QString by converting the path both ways and lending
 * the rule Qt's lower-casing for its text.
 */
#include "window/qt/ApplicationTitle.h"

#include "platform/ApplicationTitle.h"

namespace quenz {

QString ApplicationTitle(const QString& executablePath)
{
    const std::u16string title =
        ApplicationTitle(executablePath.toStdU16String(), [](std::u16string_view rest) {
            return QString::fromUtf16(rest.data(), static_cast<qsizetype>(rest.size()))
                .toLower()
                .toStdU16String();
        });
    return QString::fromStdU16String(title);
}

} // namespace quenz

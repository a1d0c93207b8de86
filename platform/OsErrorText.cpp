/*
 * Builds file error texts from a path and the system's trimmed reason.
 */
#include "platform/OsErrorText.h"

#include <cstring>

namespace quenz {

QString OsErrorText(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    qsizetype end = text.size();
    // Strips blanks and stops in any mix, so "Denied. \n" becomes "Denied"; text of nothing else
    // ends empty.
    while (end > 0 && (text[end - 1].isSpace() || text[end - 1] == u'.')) {
        --end;
    }
    text.truncate(end);
    return text;
}

QString CannotOpenFileText(const QString& path, int error)
{
    return CannotOpenFileText(path, OsErrorText(error));
}

QString CannotOpenFileText(const QString& path, const QString& reason)
{
    // Both places are filled in one pass, so a "%2" within the path stays as it is.
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString CannotCreateFileText(const QString& path, int error)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, OsErrorText(error));
}

} // namespace quenz

#pragma once

#include <QChar>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenz {

// Where the window meets the core: Qt's text is UTF-16, the core's UTF-8.

inline QString QtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Utf8Text(const QString& text)
{
    return text.toStdString();
}

// A character of a field as the core's rules take it. A surrogate stays a
// surrogate, which no rule lets through.
inline char32_t CodePointOf(QChar ch)
{
    return ch.unicode();
}

// The decimal symbol as one character of a field; one outside the basic
// plane cannot be typed as one, so "." stands in, as the locale reader did.
inline QChar QtDecimalSymbol(char32_t symbol)
{
    if (symbol > 0xFFFF || QChar::isSurrogate(symbol))
        return QChar(u'.');
    return QChar(static_cast<char16_t>(symbol));
}

// A name that Qt gives as text (a file dialog's choice, a temporary folder),
// as the bytes Qt would open. Lossless only for names that were text before.
inline std::filesystem::path PathFromQt(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

} // namespace quenz

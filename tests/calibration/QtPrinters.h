#pragma once

#include <QString>
#include <ostream>

// Lets GoogleTest show Qt strings in failures as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

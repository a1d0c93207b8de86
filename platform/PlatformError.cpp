/*
 * Stores the text twice: as UTF-8 for what(), unconverted in text_.
 */
#include "platform/PlatformError.h"

namespace quenz {

PlatformError::PlatformError(const QString& text)
    : std::runtime_error(text.toStdString()), text_(text)
{
}

} // namespace quenz

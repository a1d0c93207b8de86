#pragma once

#include "platform/MessageSink.h"

#include <QChar>
#include <QString>

#include <functional>

namespace quenz {

// Whether a character typed into the threshold field is let through.
bool IsThresholdKey(QChar ch, QChar decimalSymbol);

// "0.95" written with the user's decimal symbol.
QString DefaultThresholdText(QChar decimalSymbol);

// Puts the default text into the field, then reports it.
void RestoreThresholdDefault(QChar decimalSymbol,
                             const std::function<void(const QString&)>& setFieldText,
                             MessageSink& sink);

// Parses, tests, rounds and saves the threshold field's text as aivalue.
// An unparsable text throws PlatformError with the conversion error.
void SaveThreshold(const QString& text, QChar decimalSymbol, const QString& configPath,
                   MessageSink& sink);

} // namespace quenz

#pragma once

#include "platform/MessageSink.h"

#include <QChar>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

namespace quenz {

inline constexpr char16_t ThresholdRestoredMessage[] = u"返回阈值已恢复默认，需要保存后生效!";
inline constexpr char16_t ThresholdSavedMessage[] = u"返回阈值已保存!";
inline constexpr char16_t ThresholdRangeMessage[] =
    u"无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!";
inline constexpr char16_t FloatOverflowMessage[] = u"Floating point overflow";

// Whether a character typed into the threshold field is let through.
bool IsThresholdKey(QChar ch, QChar decimalSymbol);

// "0.95" written with the user's decimal symbol.
QString DefaultThresholdText(QChar decimalSymbol);

// Puts the default text into the field, then reports it.
void RestoreThresholdDefault(QChar decimalSymbol,
                             const std::function<void(const QString&)>& setFieldText,
                             MessageSink& sink);

// The number in text, read with decimalSymbol: optional blanks, sign, digits
// with at most one decimal symbol, optional exponent, optional blanks. Throws
// PlatformError with the conversion error when the text is not such a number
// or lies beyond double precision.
double ParseThreshold(const QString& text, QChar decimalSymbol);

// The nearest single-precision value. Throws PlatformError when there is none.
float NarrowThreshold(double value);

// value rounded to two decimals, ties away from zero, on its decimal expansion
// to 18 significant digits; no exponent, no grouping.
QString FormatThreshold(double value, QChar decimalSymbol);

// The text that saving the field's text would write, or nothing when the
// rounded value is not greater than 0 and less than 1. Throws as ParseThreshold
// and NarrowThreshold do.
std::optional<QString> ThresholdToSave(const QString& text, QChar decimalSymbol);

// Parses, tests, rounds and saves the threshold field's text as aivalue;
// returns the text written, or nothing when nothing was. An unparsable text
// throws PlatformError with the conversion error.
std::optional<QString> SaveThreshold(const QString& text, QChar decimalSymbol,
                                     const std::filesystem::path& configPath, MessageSink& sink);

} // namespace quenz

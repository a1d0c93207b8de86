#pragma once

#include "platform/MessageSink.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

inline constexpr std::string_view kThresholdRestoredMessage = "返回阈值已恢复默认，需要保存后生效!";
inline constexpr std::string_view kThresholdSavedMessage = "返回阈值已保存!";
inline constexpr std::string_view kThresholdRangeMessage =
    "无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!";
inline constexpr std::string_view kFloatOverflowMessage = "Floating point overflow";

// Whether a character typed into the threshold field is let through.
bool IsThresholdKey(char32_t ch, char32_t decimalSymbol);

// "0.95" written with the user's decimal symbol.
std::string DefaultThresholdText(char32_t decimalSymbol);

// Puts the default text into the field, then reports it.
void RestoreThresholdDefault(char32_t decimalSymbol,
                             const std::function<void(const std::string&)>& setFieldText,
                             MessageSink& sink);

// The number in text, read with decimalSymbol: optional blanks, sign, digits
// with at most one decimal symbol, optional exponent, optional blanks. Throws
// PlatformError with the conversion error when the text is not such a number
// or lies beyond double precision.
double ParseThreshold(std::string_view text, char32_t decimalSymbol);

// The nearest single-precision value. Throws PlatformError when there is none.
float NarrowThreshold(double value);

// value rounded to two decimals, ties away from zero, on its decimal expansion
// to 18 significant digits; no exponent, no grouping.
std::string FormatThreshold(double value, char32_t decimalSymbol);

// The text that saving the field's text would write, or nothing when the
// rounded value is not greater than 0 and less than 1. Throws as ParseThreshold
// and NarrowThreshold do.
std::optional<std::string> ThresholdToSave(std::string_view text, char32_t decimalSymbol);

} // namespace quenz

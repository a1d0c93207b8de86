#include "calibration/Threshold.h"

#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace quenz {

namespace {

// Stands for the end of the text and for bytes that are no character: it
// equals no character a caller can name.
constexpr char32_t NoCharacter = 0xFFFFFFFF;

bool IsAsciiDigit(char32_t ch)
{
    return ch >= U'0' && ch <= U'9';
}

PlatformError ConversionError(std::string_view text)
{
    // Appended, not "'" + std::string(text): GCC 12 at -O2 warns falsely
    // (-Wrestrict) on that form.
    std::string message = "'";
    message.append(text);
    message += "' is not a valid floating point value";
    return PlatformError(message);
}

// A value rounded to whole hundredths: the magnitude's decimal digits, at
// least three of them, and whether a "-" is written.
struct Hundredths {
    bool negative = false;
    std::string digits;
};

// No library rounds ties away from zero on an 18-digit expansion, so the
// digits come from to_chars and only the rounding is done here.
Hundredths RoundToHundredths(double value)
{
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
    std::string_view text(buffer, written.ptr);
    Hundredths result;
    result.negative = text.front() == '-';
    if (result.negative)
        text.remove_prefix(1);

    // text is "d.ddddddddddddddddde+XX": 18 significant digits, value =
    // mantissa * 10^(exponent - 17).
    std::string mantissa(1, text[0]);
    mantissa += text.substr(2, 17);
    std::string_view exponentText = text.substr(text.find('e') + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const int shift = exponent - 15; // from the last mantissa digit to hundredths
    if (shift >= 0) {
        result.digits = mantissa + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const auto dropped = static_cast<std::size_t>(-shift);
        if (mantissa.size() < dropped + 1)
            mantissa.insert(0, dropped + 1 - mantissa.size(), '0');
        result.digits = mantissa.substr(0, mantissa.size() - dropped);
        if (mantissa[mantissa.size() - dropped] >= '5') {
            auto digit = result.digits.rbegin();
            for (; digit != result.digits.rend() && *digit == '9'; ++digit)
                *digit = '0';
            if (digit == result.digits.rend())
                result.digits.insert(0, 1, '1');
            else
                ++*digit;
        }
    }

    const auto firstNonZero = result.digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        result.negative = false;
        result.digits = "000";
        return result;
    }
    result.digits.erase(0, firstNonZero);
    if (result.digits.size() < 3)
        result.digits.insert(0, 3 - result.digits.size(), '0');
    return result;
}

std::string FormatHundredths(const Hundredths& value, char32_t decimalSymbol)
{
    const std::string_view digits(value.digits);
    std::string text;
    if (value.negative)
        text += '-';
    text += digits.substr(0, digits.size() - 2);
    text += Utf8Of(decimalSymbol);
    text += digits.substr(digits.size() - 2);
    return text;
}

} // namespace

bool IsThresholdKey(char32_t ch, char32_t decimalSymbol)
{
    return IsAsciiDigit(ch) || ch == U'.' || ch == U'\b' || ch == decimalSymbol;
}

std::string DefaultThresholdText(char32_t decimalSymbol)
{
    // Appended, not added up: GCC 12 sees an overlap in "0" + std::string&&.
    std::string text = "0";
    text += Utf8Of(decimalSymbol);
    text += "95";
    return text;
}

void RestoreThresholdDefault(char32_t decimalSymbol,
                             const std::function<void(const std::string&)>& setFieldText,
                             MessageSink& sink)
{
    setFieldText(DefaultThresholdText(decimalSymbol));
    sink.showMessage(std::string(kThresholdRestoredMessage));
}

// The syntax is checked here because from_chars knows neither the user's
// decimal symbol, blanks, nor the exponent rules; from_chars then converts a
// canonical text with a small exponent.
double ParseThreshold(std::string_view text, char32_t decimalSymbol)
{
    const std::size_t size = text.size();
    std::size_t at = 0;
    // The decimal symbol may take several bytes; everything else is ASCII, one byte.
    const auto currentCharacter = [&]() -> CodePoint {
        const auto character = FirstCodePoint(text.substr(at));
        return character ? *character : CodePoint{NoCharacter, 1};
    };
    const auto current = [&] { return currentCharacter().value; };

    while (current() == U' ')
        ++at;
    const bool negative = current() == U'-';
    if (current() == U'-' || current() == U'+')
        ++at;

    std::string digits;
    std::int64_t integerDigits = 0;
    for (; IsAsciiDigit(current()); ++at, ++integerDigits)
        digits += static_cast<char>(current());
    if (at < size && current() == decimalSymbol) {
        at += currentCharacter().size;
        for (; IsAsciiDigit(current()); ++at)
            digits += static_cast<char>(current());
    }
    if (digits.empty())
        throw ConversionError(text);

    // An exponent without digits counts as 0 and one above 1024 as 1024. A
    // large negative one is only capped so that the arithmetic cannot overflow.
    constexpr std::int64_t magnitudeCap = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    if (current() == U'e' || current() == U'E') {
        ++at;
        const bool exponentNegative = current() == U'-';
        if (current() == U'-' || current() == U'+')
            ++at;
        std::int64_t magnitude = 0;
        for (; IsAsciiDigit(current()); ++at)
            magnitude = std::min<std::int64_t>(magnitude * 10 + (current() - U'0'), magnitudeCap);
        exponent = exponentNegative ? -magnitude : std::min<std::int64_t>(magnitude, 1024);
    }

    while (current() == U' ')
        ++at;
    if (at != size)
        throw ConversionError(text);

    const double zero = negative ? -0.0 : 0.0;
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return zero;
    // The power of ten of the leading digit tells overflow from underflow.
    const std::int64_t leading =
        integerDigits - static_cast<std::int64_t>(firstNonZero) - 1 + exponent;
    if (leading > 308)
        throw ConversionError(text);
    if (leading < -325)
        return zero;

    std::string canonical = negative ? "-" : "";
    canonical += digits[firstNonZero];
    canonical += '.';
    canonical.append(digits, firstNonZero + 1);
    canonical += 'e';
    canonical += std::to_string(leading);
    double value = 0;
    const auto [end, error] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (error == std::errc::result_out_of_range && leading < 0)
        return zero;
    if (error != std::errc{} || end != canonical.data() + canonical.size())
        throw ConversionError(text);
    return value;
}

float NarrowThreshold(double value)
{
    // From the midpoint between the largest float and 2^128 on, rounding to
    // single precision gives infinity.
    if (std::fabs(value) >= 0x1.ffffffp127)
        throw PlatformError(std::string(kFloatOverflowMessage));
    return static_cast<float>(value);
}

std::string FormatThreshold(double value, char32_t decimalSymbol)
{
    return FormatHundredths(RoundToHundredths(value), decimalSymbol);
}

std::optional<std::string> ThresholdToSave(std::string_view text, char32_t decimalSymbol)
{
    const float value = NarrowThreshold(ParseThreshold(text, decimalSymbol));
    const Hundredths rounded = RoundToHundredths(value);
    // The range is tested on what would be written, so that 0.999 cannot be
    // saved as 1.00 nor 0.001 as 0.00.
    const bool inRange = !rounded.negative && rounded.digits.size() == 3 &&
                         rounded.digits[0] == '0' && rounded.digits != "000";
    if (!inRange)
        return std::nullopt;
    return FormatHundredths(rounded, decimalSymbol);
}

} // namespace quenz

/*
 * Follows a threshold text from the keys accepted while typing, through parsing, narrowing to
 * single precision and formatting, to the decision whether it may be saved. Most checks are tables
 * of inputs with the exact expected value or text, because the interesting cases lie at rounding
 * ties, range edges and byte sequences. Expected errors go through ThrownText, which turns a
 * thrown PlatformError into a string that can be compared like any other result. The decimal
 * symbol is an argument wherever it matters, so no result here hangs on the machine's locale.
 */
#include "calibration/Threshold.h"

#include "RecordingSink.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace quenz {
namespace {

// Starts with the closing quote. A test puts the opening quote and the refused text before it, so
// x gives 'x' is not a valid floating point value.
const std::string ConversionSuffix = "' is not a valid floating point value";

// The text of the PlatformError that call throws; empty when it throws none.
template <typename Call> std::string ThrownText(Call&& call)
{
    // Only PlatformError becomes text. An exception of another type leaves this function and fails
    // the running test instead of passing for a message.
    try {
        call();
    } catch (const PlatformError& error) {
        return error.text();
    }
    // The messages expected in these tests are never empty, so a call that wrongly succeeds fails
    // the comparison.
    return {};
}

// ---- key filter ---------------------------------------------------------

struct KeyCase {
    // A whole code point, not a byte, so that U+066B or a full-width digit is one key.
    char32_t key;
    char32_t symbol;
    bool passes;
};

TEST(IsThresholdKey, LetsThroughDigitsFullStopBackspaceAndTheUsersSymbol)
{
    for (char32_t digit = U'0'; digit <= U'9'; ++digit)
        EXPECT_TRUE(IsThresholdKey(digit, U'.')) << char(digit);

    // The full stop passes even when the symbol is a comma, but the comma passes only as the
    // symbol. Under a comma, 0.95 can therefore be typed and is refused later, by ParseThreshold.
    const KeyCase cases[] = {
        {U'.', U'.', true},       {U'.', U',', true},
        {U'\b', U'.', true},      {U',', U'.', false},
        {U',', U',', true},       {U'\u066B', U'\u066B', true}, // a symbol outside ASCII
        {U'\uFF0C', U',', false}, // full-width comma is not the symbol
        {U'-', U'.', false},      {U'+', U'.', false},
        {U'e', U'.', false},      {U'E', U'.', false},
        {U' ', U'.', false},      {U'\t', U'.', false},
        {U'\r', U'.', false},     {U'\x03', U'.', false},   // copy
        {U'\x16', U'.', false},                             // paste
        {U'\x18', U'.', false},                             // cut
        {U'\x7F', U'.', false},   {U'\uFF10', U'.', false}, // full-width zero
        {U'\u0663', U'.', false},                           // Arabic-Indic three
        {U'\0', U'.', false},
    };
    // Code points are printed in hexadecimal because control characters such as U+0003 would not
    // be visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(IsThresholdKey(c.key, c.symbol), c.passes)
            << "key U+" << std::hex << int(c.key) << " symbol U+" << int(c.symbol);
}

// ---- default text -------------------------------------------------------

TEST(DefaultThresholdText, IsWrittenTypedAndReadWithTheUsersSymbol)
{
    for (const char32_t symbol : {U'.', U',', U'\u066B'}) {
        const std::string text = DefaultThresholdText(symbol);
        EXPECT_EQ(text, "0" + Utf8Of(symbol) + "95");
        // Steps by code point, not by byte. With U+066B, which takes two bytes in UTF-8, the
        // offsets are 0, 1, 3 and 4, and the loop ends at 5; byte steps would hand half a symbol
        // to the filter.
        for (std::size_t at = 0; at < text.size();) {
            const auto ch = FirstCodePoint(std::string_view(text).substr(at));
            // Has to stop the test: the next lines dereference ch, and without its size the loop
            // could not advance.
            ASSERT_TRUE(ch) << text;
            EXPECT_TRUE(IsThresholdKey(ch->value, symbol)) << text;
            at += ch->size;
        }
        EXPECT_EQ(ParseThreshold(text, symbol), 0.95) << text;
    }
}

TEST(RestoreThresholdDefault, SetsTheFieldBeforeReporting)
{
    testing::RecordingSink sink;
    std::vector<std::string> fieldTexts;
    // -1 means that the field was never set, which 0 could not tell from being set before the
    // first message.
    std::ptrdiff_t messagesWhenSet = -1;
    RestoreThresholdDefault(
        U',',
        [&](const std::string& text) {
            fieldTexts.push_back(text);
            // Taken at the moment the field is set. 0 shows that the message had not been sent
            // yet; 1 would mean that it came first.
            messagesWhenSet = std::ssize(sink.messages);
        },
        sink);
    EXPECT_EQ(fieldTexts, std::vector<std::string>{"0,95"});
    EXPECT_EQ(messagesWhenSet, 0);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"返回阈值已恢复默认，需要保存后生效!"});
}

// ---- number syntax ------------------------------------------------------

struct ParseCase {
    std::string text;
    char32_t symbol;
    double value;
};

class ParseAccepted : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAccepted, GivesTheNearestDouble)
{
    const ParseCase& c = GetParam();
    const double value = ParseThreshold(c.text, c.symbol);
    EXPECT_EQ(value, c.value);
    // -0.0 and 0.0 compare equal, so only the sign bit shows whether "-0" and
    // "-1e-99999999999999999999" keep their minus.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
}

// A mantissa whose leading digit lies 1001 places after the decimal symbol:
// only the cap of the exponent at 1024 keeps 1e5000 from overflowing.
std::string TinyMantissa()
{
    // The mantissa is 1e-1001. With the exponent 5000 cut to 1024 the result is 10^(1024-1001),
    // the 1e23 that the table expects.
    return "0." + std::string(1000, '0') + "1e5000";
}

// Rows with 400 zeros have a mantissa or a power of ten that lies outside double precision on its
// own while the product fits: 1e-401 times 1e400 is 0.1. Range may therefore be judged only on the
// combined value. Leading zeros of an exponent do not count towards its cap, and results too small
// for a double become zero without an error.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseAccepted,
    ::testing::Values(
        ParseCase{"0.95", U'.', 0.95}, ParseCase{"  0.95  ", U'.', 0.95},
        ParseCase{"+0.5", U'.', 0.5}, ParseCase{"-0.5", U'.', -0.5}, ParseCase{".5", U'.', 0.5},
        ParseCase{"5.", U'.', 5.0}, ParseCase{"  +.5", U'.', 0.5}, ParseCase{"7", U'.', 7.0},
        ParseCase{"000.500", U'.', 0.5}, ParseCase{"-0", U'.', -0.0}, ParseCase{"0.0", U'.', 0.0},
        // Exponents: without digits they count as 0, above 1024 as 1024.
        ParseCase{"1e", U'.', 1.0}, ParseCase{"1e+", U'.', 1.0}, ParseCase{"1E-", U'.', 1.0},
        ParseCase{"2.5E-1", U'.', 0.25}, ParseCase{"5e+2 ", U'.', 500.0},
        ParseCase{"1e0000000000000000000000002", U'.', 100.0}, ParseCase{"0e99999", U'.', 0.0},
        ParseCase{TinyMantissa(), U'.', 1e23},
        // The edges of double precision.
        ParseCase{"1.7976931348623157e308", U'.', 1.7976931348623157e308},
        ParseCase{"4.9e-324", U'.', 4.9e-324}, ParseCase{"1e-400", U'.', 0.0},
        ParseCase{"-1e-99999999999999999999", U'.', -0.0},
        ParseCase{"0." + std::string(400, '0') + "1e400", U'.', 0.1},
        ParseCase{"1" + std::string(400, '0') + "e-400", U'.', 1.0},
        // Another decimal symbol.
        ParseCase{"1,5", U',', 1.5}, ParseCase{"0,95", U',', 0.95}, ParseCase{",5", U',', 0.5},
        ParseCase{"5,", U',', 5.0}, ParseCase{"-2,5e-1", U',', -0.25},
        ParseCase{"0\u066B25", U'\u066B', 0.25}));

// Needs no expected message, since that follows from the text itself.
struct RefusedCase {
    std::string text;
    char32_t symbol;
};

class ParseRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseRefused, ThrowsTheConversionErrorWithTheWholeText)
{
    const RefusedCase& c = GetParam();
    // Built from the text as given, with its blanks. Joining std::string objects also keeps the
    // NUL character that one row begins with.
    EXPECT_EQ(ThrownText([&] { ParseThreshold(c.text, c.symbol); }),
              "'" + c.text + ConversionSuffix);
}

// U+066B is the bytes D9 AB. The rows try D9 alone, AB alone and D9 AC, which is the next code
// point. The literals are split before "25" because a hexadecimal escape would otherwise take
// those digits as its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRefused,
    ::testing::Values(
        // No digits.
        RefusedCase{"", U'.'}, RefusedCase{"   ", U'.'}, RefusedCase{".", U'.'},
        RefusedCase{"+", U'.'}, RefusedCase{"-.", U'.'}, RefusedCase{"e5", U'.'},
        RefusedCase{".e1", U'.'},
        // Wrong or repeated symbols and signs.
        RefusedCase{"1,5", U'.'}, RefusedCase{"0.95", U','}, RefusedCase{"0.9.5", U'.'},
        RefusedCase{"1,5,0", U','}, RefusedCase{"1 000", U'.'}, RefusedCase{"--1", U'.'},
        RefusedCase{"+-1", U'.'}, RefusedCase{"- 1", U'.'}, RefusedCase{"1-", U'.'},
        RefusedCase{"1e+-5", U'.'}, RefusedCase{"1e5e", U'.'}, RefusedCase{"1e 5", U'.'},
        RefusedCase{"1 e5", U'.'}, RefusedCase{"1e5.0", U'.'},
        // Blanks are U+0020 only.
        RefusedCase{"\t0.5", U'.'}, RefusedCase{"0.5\t", U'.'}, RefusedCase{"0.5\n", U'.'},
        RefusedCase{"\u00A00.5", U'.'}, RefusedCase{"\u30000.5", U'.'},
        // Other letters and digits.
        RefusedCase{"0x10", U'.'}, RefusedCase{"inf", U'.'}, RefusedCase{"nan", U'.'},
        RefusedCase{"1.5f", U'.'}, RefusedCase{"\uFF10.\uFF15", U'.'},
        RefusedCase{"0.\u0665", U'.'}, RefusedCase{std::string(1, '\0') + "1", U'.'},
        // A symbol outside ASCII counts only whole: not cut off, not a neighbour.
        RefusedCase{"0\xD9", U'\u066B'},
        RefusedCase{"0\xD9\xAC"
                    "25",
                    U'\u066B'},
        RefusedCase{"0\xAB"
                    "25",
                    U'\u066B'},
        // Beyond double precision, also through the exponent cap.
        RefusedCase{"1e5000", U'.'}, RefusedCase{"-1e5000", U'.'}, RefusedCase{"1.8e308", U'.'},
        RefusedCase{"1" + std::string(309, '0'), U'.'}));

TEST(ParseThreshold, ConversionErrorToTheCharacter)
{
    // The messages are written out here, so that a slip in ConversionSuffix cannot hide in both
    // the expectation and the table test.
    EXPECT_EQ(ThrownText([] { ParseThreshold(std::string(), U'.'); }),
              "'' is not a valid floating point value");
    EXPECT_EQ(ThrownText([] { ParseThreshold(" 0,95 ", U'.'); }),
              "' 0,95 ' is not a valid floating point value");
    EXPECT_EQ(ThrownText([] { ParseThreshold("阈值", U'.'); }),
              "'阈值' is not a valid floating point value");
}

// ---- narrowing ----------------------------------------------------------

TEST(NarrowThreshold, RoundsToNearestFloatOrReportsOverflow)
{
    constexpr float maxFloat = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128.
    constexpr double halfway = 0x1.ffffffp127;
    // The largest double below the halfway point still rounds down to the largest float, while the
    // halfway value itself already counts as overflow.
    const double belowHalfway = std::nextafter(halfway, 0.0);

    EXPECT_EQ(NarrowThreshold(0.95), 0.95f);
    EXPECT_EQ(NarrowThreshold(0.955), 0.955f);
    // Too small for a float is no error: the value becomes zero. Only the large end reports
    // overflow.
    EXPECT_EQ(NarrowThreshold(1e-50), 0.0f);
    EXPECT_EQ(NarrowThreshold(maxFloat), maxFloat);
    EXPECT_EQ(NarrowThreshold(belowHalfway), maxFloat);
    EXPECT_EQ(NarrowThreshold(-belowHalfway), -maxFloat);

    const std::string overflow = "Floating point overflow";
    for (const double value : {halfway, -halfway, 1e39, std::numeric_limits<double>::max()})
        EXPECT_EQ(ThrownText([&] { NarrowThreshold(value); }), overflow) << value;
}

// ---- formatting ---------------------------------------------------------

struct FormatCase {
    // The float literals in the table widen to double without change, so 0.955f arrives as about
    // 0.95499998 and is written as 0.95.
    double value;
    char32_t symbol;
    const char* text;
};

// The decision is made on eighteen significant digits. The double next below 0.125 is
// 0.124999999999999986 there and gives 0.12, while 0.125 itself gives 0.13. For 2^60 the
// nineteenth digit, 6, raises the eighteenth from 7 to 8, and a zero fills its place.
TEST(FormatThreshold, TwoDecimalsTiesAwayFromZeroOnEighteenDigits)
{
    const FormatCase cases[] = {
        // Exact ties round away from zero.
        {0.125, U'.', "0.13"},
        {0.625, U'.', "0.63"},
        {-0.125, U'.', "-0.13"},
        {2.5e-3 * 2, U'.', "0.01"}, // the double 0.005 lies just above the tie
        // Just below a tie stays below.
        {0.95f, U'.', "0.95"},
        {0.955f, U'.', "0.95"},
        {0.005f, U'.', "0.00"},
        {0.285, U'.', "0.28"},
        {1.005, U'.', "1.00"},
        {std::nextafter(0.125, 0.0), U'.', "0.12"},
        {std::nextafter(0.125, 1.0), U'.', "0.13"},
        // Carries through every digit.
        {0.995f, U'.', "1.00"},
        {99.995, U'.', "100.00"},
        {-9.999, U'.', "-10.00"},
        // Zero and values that round to zero carry no sign.
        {0.0, U'.', "0.00"},
        {-0.0, U'.', "0.00"},
        {-0.004, U'.', "0.00"},
        {1e-300, U'.', "0.00"},
        {-0.005f, U'.', "0.00"},
        // Padding to two decimals, no grouping, no exponent.
        {0.5, U'.', "0.50"},
        {7.0, U'.', "7.00"},
        {123.456, U'.', "123.46"},
        {1e20, U'.', "100000000000000000000.00"},
        // Digits past the eighteenth are zeros: 2^60 is 1152921504606846976.
        {0x1p60, U'.', "1152921504606846980.00"},
        {std::numeric_limits<float>::max(), U'.', "340282346638528860000000000000000000000.00"},
        // The user's symbol.
        {0.125, U',', "0,13"},
        {1234.5, U',', "1234,50"},
        {0.95f, U'\u066B',
         "0\xD9\xAB"
         "95"},
    };
    // Hexadecimal floating point output is exact, so a failure in a row for a neighbour of 0.125
    // can be told from one for 0.125.
    for (const auto& c : cases)
        EXPECT_EQ(FormatThreshold(c.value, c.symbol), c.text) << std::hexfloat << c.value;
}

// ---- what saving would write -----------------------------------------

struct ToSaveCase {
    const char* text;
    char32_t symbol;
    const char* saved; // nullptr: the range message
};

// The text is parsed, narrowed to a float and formatted, and only then compared with the limits.
// "0.995" becomes 1.00 and is refused, while "0.0051" becomes 0.01 and is accepted. Narrowing
// matters for "0.005": the double would be written as 0.01, the float as 0.00.
TEST(ThresholdToSave, RangeIsTestedOnTheRoundedText)
{
    const ToSaveCase cases[] = {
        {"0.95", U'.', "0.95"},
        {"0.5", U'.', "0.50"},
        {".5", U'.', "0.50"},
        {" +0.3 ", U'.', "0.30"},
        {"9.5e-1", U'.', "0.95"},
        {"0.125", U'.', "0.13"},
        {"0.955", U'.', "0.95"},
        {"0.994", U'.', "0.99"},
        {"0.0051", U'.', "0.01"},
        {"0.01", U'.', "0.01"},
        {"0.99", U'.', "0.99"},
        // Would be written as 1.00 or 0.00.
        {"0.999", U'.', nullptr},
        {"0.995", U'.', nullptr},
        {"0.001", U'.', nullptr},
        {"0.004", U'.', nullptr},
        // In single precision 0.005 is 0.00499999989.
        {"0.005", U'.', nullptr},
        {"1", U'.', nullptr},
        {"0", U'.', nullptr},
        {"-0", U'.', nullptr},
        {"-0.5", U'.', nullptr},
        {"1e-50", U'.', nullptr},
        {"123", U'.', nullptr},
        // With the user's symbol.
        {"0,95", U',', "0,95"},
        {"0,125", U',', "0,13"},
        {"0,999", U',', nullptr},
    };
    for (const auto& c : cases) {
        const auto saved = ThresholdToSave(c.text, c.symbol);
        // The branches are separate because a std::string cannot be built from nullptr.
        if (c.saved)
            EXPECT_EQ(saved, std::optional<std::string>(c.saved)) << c.text;
        else
            EXPECT_EQ(saved, std::nullopt) << c.text;
    }
}

TEST(ThresholdToSave, ThrowsForTextsThatAreNotSingles)
{
    // Thirty-nine nines are about 1e39: within double precision but above the largest float, near
    // 3.4e38. The text therefore parses and fails in narrowing, whereas "1e400" below already
    // fails in parsing and gets the other message.
    const std::string thirtyNineDigits(39, '9');
    EXPECT_EQ(ThrownText([&] { ThresholdToSave(thirtyNineDigits, U'.'); }),
              "Floating point overflow");
    EXPECT_EQ(ThrownText([] { ThresholdToSave("-1e39", U'.'); }), "Floating point overflow");
    EXPECT_EQ(ThrownText([] { ThresholdToSave("0.95", U','); }),
              "'0.95' is not a valid floating point value");
    EXPECT_EQ(ThrownText([] { ThresholdToSave("1e400", U'.'); }),
              "'1e400' is not a valid floating point value");
}

} // namespace
} // namespace quenz

#include "calibration/Threshold.h"

#include "QtPrinters.h"
#include "RecordingSink.h"
#include "platform/PlatformError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <variant>

namespace quenz {
namespace {

const QString ConversionSuffix = QStringLiteral("' is not a valid floating point value");

// The text of the PlatformError that call throws; empty when it throws none.
template <typename Call> QString ThrownText(Call&& call)
{
    try {
        call();
    } catch (const PlatformError& error) {
        return error.text();
    }
    return {};
}

// ---- key filter ---------------------------------------------------------

struct KeyCase {
    char16_t key;
    char16_t symbol;
    bool passes;
};

TEST(IsThresholdKey, LetsThroughDigitsFullStopBackspaceAndTheUsersSymbol)
{
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        EXPECT_TRUE(IsThresholdKey(QChar(digit), u'.')) << char(digit);

    const KeyCase cases[] = {
        {u'.', u'.', true},       {u'.', u',', true},
        {u'\b', u'.', true},      {u',', u'.', false},
        {u',', u',', true},       {u'\u066B', u'\u066B', true}, // a symbol outside ASCII
        {u'\uFF0C', u',', false}, // full-width comma is not the symbol
        {u'-', u'.', false},      {u'+', u'.', false},
        {u'e', u'.', false},      {u'E', u'.', false},
        {u' ', u'.', false},      {u'\t', u'.', false},
        {u'\r', u'.', false},     {u'\x03', u'.', false},   // copy
        {u'\x16', u'.', false},                             // paste
        {u'\x18', u'.', false},                             // cut
        {u'\x7F', u'.', false},   {u'\uFF10', u'.', false}, // full-width zero
        {u'\u0663', u'.', false},                           // Arabic-Indic three
        {u'\0', u'.', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsThresholdKey(QChar(c.key), QChar(c.symbol)), c.passes)
            << "key U+" << std::hex << int(c.key) << " symbol U+" << int(c.symbol);
}

// ---- default text -------------------------------------------------------

TEST(DefaultThresholdText, IsWrittenTypedAndReadWithTheUsersSymbol)
{
    for (const QChar symbol : {QChar(u'.'), QChar(u','), QChar(u'\u066B')}) {
        const QString text = DefaultThresholdText(symbol);
        EXPECT_EQ(text, QStringLiteral("0") + symbol + QStringLiteral("95"));
        for (const QChar ch : text)
            EXPECT_TRUE(IsThresholdKey(ch, symbol)) << text.toStdString();
        EXPECT_EQ(ParseThreshold(text, symbol), 0.95) << text.toStdString();
    }
}

TEST(RestoreThresholdDefault, SetsTheFieldBeforeReporting)
{
    testing::RecordingSink sink;
    QStringList fieldTexts;
    qsizetype messagesWhenSet = -1;
    RestoreThresholdDefault(
        u',',
        [&](const QString& text) {
            fieldTexts << text;
            messagesWhenSet = sink.messages.size();
        },
        sink);
    EXPECT_EQ(fieldTexts, QStringList{QStringLiteral("0,95")});
    EXPECT_EQ(messagesWhenSet, 0);
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("返回阈值已恢复默认，需要保存后生效!")});
}

// ---- number syntax ------------------------------------------------------

struct ParseCase {
    QString text;
    char16_t symbol;
    double value;
};

class ParseAccepted : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAccepted, GivesTheNearestDouble)
{
    const ParseCase& c = GetParam();
    const double value = ParseThreshold(c.text, c.symbol);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
}

// A mantissa whose leading digit lies 1001 places after the decimal symbol:
// only the cap of the exponent at 1024 keeps 1e5000 from overflowing.
QString TinyMantissa()
{
    return QStringLiteral("0.") + QString(1000, u'0') + QStringLiteral("1e5000");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseAccepted,
    ::testing::Values(
        ParseCase{"0.95", u'.', 0.95}, ParseCase{"  0.95  ", u'.', 0.95},
        ParseCase{"+0.5", u'.', 0.5}, ParseCase{"-0.5", u'.', -0.5}, ParseCase{".5", u'.', 0.5},
        ParseCase{"5.", u'.', 5.0}, ParseCase{"  +.5", u'.', 0.5}, ParseCase{"7", u'.', 7.0},
        ParseCase{"000.500", u'.', 0.5}, ParseCase{"-0", u'.', -0.0}, ParseCase{"0.0", u'.', 0.0},
        // Exponents: without digits they count as 0, above 1024 as 1024.
        ParseCase{"1e", u'.', 1.0}, ParseCase{"1e+", u'.', 1.0}, ParseCase{"1E-", u'.', 1.0},
        ParseCase{"2.5E-1", u'.', 0.25}, ParseCase{"5e+2 ", u'.', 500.0},
        ParseCase{"1e0000000000000000000000002", u'.', 100.0}, ParseCase{"0e99999", u'.', 0.0},
        ParseCase{TinyMantissa(), u'.', 1e23},
        // The edges of double precision.
        ParseCase{"1.7976931348623157e308", u'.', 1.7976931348623157e308},
        ParseCase{"4.9e-324", u'.', 4.9e-324}, ParseCase{"1e-400", u'.', 0.0},
        ParseCase{"-1e-99999999999999999999", u'.', -0.0},
        ParseCase{"0." + QString(400, u'0') + "1e400", u'.', 0.1},
        ParseCase{"1" + QString(400, u'0') + "e-400", u'.', 1.0},
        // Another decimal symbol.
        ParseCase{"1,5", u',', 1.5}, ParseCase{"0,95", u',', 0.95}, ParseCase{",5", u',', 0.5},
        ParseCase{"5,", u',', 5.0}, ParseCase{"-2,5e-1", u',', -0.25},
        ParseCase{"0\u066B25", u'\u066B', 0.25}));

struct RefusedCase {
    QString text;
    char16_t symbol;
};

class ParseRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseRefused, ThrowsTheConversionErrorWithTheWholeText)
{
    const RefusedCase& c = GetParam();
    EXPECT_EQ(ThrownText([&] { ParseThreshold(c.text, c.symbol); }),
              u'\'' + c.text + ConversionSuffix);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRefused,
    ::testing::Values(
        // No digits.
        RefusedCase{"", u'.'}, RefusedCase{"   ", u'.'}, RefusedCase{".", u'.'},
        RefusedCase{"+", u'.'}, RefusedCase{"-.", u'.'}, RefusedCase{"e5", u'.'},
        RefusedCase{".e1", u'.'},
        // Wrong or repeated symbols and signs.
        RefusedCase{"1,5", u'.'}, RefusedCase{"0.95", u','}, RefusedCase{"0.9.5", u'.'},
        RefusedCase{"1,5,0", u','}, RefusedCase{"1 000", u'.'}, RefusedCase{"--1", u'.'},
        RefusedCase{"+-1", u'.'}, RefusedCase{"- 1", u'.'}, RefusedCase{"1-", u'.'},
        RefusedCase{"1e+-5", u'.'}, RefusedCase{"1e5e", u'.'}, RefusedCase{"1e 5", u'.'},
        RefusedCase{"1 e5", u'.'}, RefusedCase{"1e5.0", u'.'},
        // Blanks are U+0020 only.
        RefusedCase{"\t0.5", u'.'}, RefusedCase{"0.5\t", u'.'}, RefusedCase{"0.5\n", u'.'},
        RefusedCase{"\u00A00.5", u'.'}, RefusedCase{"\u30000.5", u'.'},
        // Other letters and digits.
        RefusedCase{"0x10", u'.'}, RefusedCase{"inf", u'.'}, RefusedCase{"nan", u'.'},
        RefusedCase{"1.5f", u'.'}, RefusedCase{"\uFF10.\uFF15", u'.'},
        RefusedCase{"0.\u0665", u'.'}, RefusedCase{QString(1, QChar(u'\0')) + "1", u'.'},
        // Beyond double precision, also through the exponent cap.
        RefusedCase{"1e5000", u'.'}, RefusedCase{"-1e5000", u'.'}, RefusedCase{"1.8e308", u'.'},
        RefusedCase{"1" + QString(309, u'0'), u'.'}));

TEST(ParseThreshold, ConversionErrorToTheCharacter)
{
    EXPECT_EQ(ThrownText([] { ParseThreshold(QString(), u'.'); }),
              QStringLiteral("'' is not a valid floating point value"));
    EXPECT_EQ(ThrownText([] { ParseThreshold(QStringLiteral(" 0,95 "), u'.'); }),
              QStringLiteral("' 0,95 ' is not a valid floating point value"));
    EXPECT_EQ(ThrownText([] { ParseThreshold(QStringLiteral("阈值"), u'.'); }),
              QStringLiteral("'阈值' is not a valid floating point value"));
}

// ---- narrowing ----------------------------------------------------------

TEST(NarrowThreshold, RoundsToNearestFloatOrReportsOverflow)
{
    constexpr float maxFloat = std::numeric_limits<float>::max();
    // Halfway between the largest float and 2^128.
    constexpr double halfway = 0x1.ffffffp127;
    const double belowHalfway = std::nextafter(halfway, 0.0);

    EXPECT_EQ(NarrowThreshold(0.95), 0.95f);
    EXPECT_EQ(NarrowThreshold(0.955), 0.955f);
    EXPECT_EQ(NarrowThreshold(1e-50), 0.0f);
    EXPECT_EQ(NarrowThreshold(maxFloat), maxFloat);
    EXPECT_EQ(NarrowThreshold(belowHalfway), maxFloat);
    EXPECT_EQ(NarrowThreshold(-belowHalfway), -maxFloat);

    const QString overflow = QStringLiteral("Floating point overflow");
    for (const double value : {halfway, -halfway, 1e39, std::numeric_limits<double>::max()})
        EXPECT_EQ(ThrownText([&] { NarrowThreshold(value); }), overflow) << value;
}

// ---- formatting ---------------------------------------------------------

struct FormatCase {
    double value;
    char16_t symbol;
    const char* text;
};

TEST(FormatThreshold, TwoDecimalsTiesAwayFromZeroOnEighteenDigits)
{
    const FormatCase cases[] = {
        // Exact ties round away from zero.
        {0.125, u'.', "0.13"},
        {0.625, u'.', "0.63"},
        {-0.125, u'.', "-0.13"},
        {2.5e-3 * 2, u'.', "0.01"}, // the double 0.005 lies just above the tie
        // Just below a tie stays below.
        {0.95f, u'.', "0.95"},
        {0.955f, u'.', "0.95"},
        {0.005f, u'.', "0.00"},
        {0.285, u'.', "0.28"},
        {1.005, u'.', "1.00"},
        {std::nextafter(0.125, 0.0), u'.', "0.12"},
        {std::nextafter(0.125, 1.0), u'.', "0.13"},
        // Carries through every digit.
        {0.995f, u'.', "1.00"},
        {99.995, u'.', "100.00"},
        {-9.999, u'.', "-10.00"},
        // Zero and values that round to zero carry no sign.
        {0.0, u'.', "0.00"},
        {-0.0, u'.', "0.00"},
        {-0.004, u'.', "0.00"},
        {1e-300, u'.', "0.00"},
        {-0.005f, u'.', "0.00"},
        // Padding to two decimals, no grouping, no exponent.
        {0.5, u'.', "0.50"},
        {7.0, u'.', "7.00"},
        {123.456, u'.', "123.46"},
        {1e20, u'.', "100000000000000000000.00"},
        // Digits past the eighteenth are zeros: 2^60 is 1152921504606846976.
        {0x1p60, u'.', "1152921504606846980.00"},
        {std::numeric_limits<float>::max(), u'.', "340282346638528860000000000000000000000.00"},
        // The user's symbol.
        {0.125, u',', "0,13"},
        {1234.5, u',', "1234,50"},
        {0.95f, u'\u066B',
         "0\xD9\xAB"
         "95"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatThreshold(c.value, c.symbol), QString::fromUtf8(c.text))
            << std::hexfloat << c.value;
}

// ---- what saving would write -----------------------------------------

struct ToSaveCase {
    const char16_t* text;
    char16_t symbol;
    const char* saved; // nullptr: the range message
};

TEST(ThresholdToSave, RangeIsTestedOnTheRoundedText)
{
    const ToSaveCase cases[] = {
        {u"0.95", u'.', "0.95"},
        {u"0.5", u'.', "0.50"},
        {u".5", u'.', "0.50"},
        {u" +0.3 ", u'.', "0.30"},
        {u"9.5e-1", u'.', "0.95"},
        {u"0.125", u'.', "0.13"},
        {u"0.955", u'.', "0.95"},
        {u"0.994", u'.', "0.99"},
        {u"0.0051", u'.', "0.01"},
        {u"0.01", u'.', "0.01"},
        {u"0.99", u'.', "0.99"},
        // Would be written as 1.00 or 0.00.
        {u"0.999", u'.', nullptr},
        {u"0.995", u'.', nullptr},
        {u"0.001", u'.', nullptr},
        {u"0.004", u'.', nullptr},
        // In single precision 0.005 is 0.00499999989.
        {u"0.005", u'.', nullptr},
        {u"1", u'.', nullptr},
        {u"0", u'.', nullptr},
        {u"-0", u'.', nullptr},
        {u"-0.5", u'.', nullptr},
        {u"1e-50", u'.', nullptr},
        {u"123", u'.', nullptr},
        // With the user's symbol.
        {u"0,95", u',', "0,95"},
        {u"0,125", u',', "0,13"},
        {u"0,999", u',', nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto saved = ThresholdToSave(text, c.symbol);
        if (c.saved)
            EXPECT_EQ(saved, std::optional(QString::fromUtf8(c.saved))) << text.toStdString();
        else
            EXPECT_EQ(saved, std::nullopt) << text.toStdString();
    }
}

TEST(ThresholdToSave, ThrowsForTextsThatAreNotSingles)
{
    const QString thirtyNineDigits(39, u'9');
    EXPECT_EQ(ThrownText([&] { ThresholdToSave(thirtyNineDigits, u'.'); }),
              QStringLiteral("Floating point overflow"));
    EXPECT_EQ(ThrownText([] { ThresholdToSave(QStringLiteral("-1e39"), u'.'); }),
              QStringLiteral("Floating point overflow"));
    EXPECT_EQ(ThrownText([] { ThresholdToSave(QStringLiteral("0.95"), u','); }),
              QStringLiteral("'0.95' is not a valid floating point value"));
    EXPECT_EQ(ThrownText([] { ThresholdToSave(QStringLiteral("1e400"), u'.'); }),
              QStringLiteral("'1e400' is not a valid floating point value"));
}

} // namespace
} // namespace quenz

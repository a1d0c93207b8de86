/*
 * Turns field text into key lines and writes them in two separate steps. The checks only build a
 * SaveCheck and leave the config file alone; RunSave then shows its refusal or passes its pairs to
 * UpdateKeys. The shorter RunSave overloads fill in defaults and end in the one taking options.
 * DecimalSymbolNote compares the pairs with report.previous, so it belongs after the save that
 * used the same report.
 */
#include "calibration/Save.h"

#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"
#include "config/UpdateOptions.h"
#include "platform/Text.h"

#include <algorithm>

namespace quenz {

namespace {

// The message must not be empty: passed() tests only refusal, so an empty one would count as a
// pass with no pairs.
SaveCheck Refused(std::string_view message)
{
    return {std::string(message), {}, {}};
}

} // namespace

SaveCheck CheckCenterPoint(std::string_view text, CenterBounds bounds)
{
    const auto center = ParseCenterText(text);
    if (!center)
        return Refused(kCenterFormatMessage);
    if (!CenterInPicture(*center, bounds))
        return Refused(kCenterOutsideMessage);
    // Both keys in one update, so that x0 and y0 never disagree in the file.
    return {{},
            {KeyValue{"x0", std::to_string(center->x)}, KeyValue{"y0", std::to_string(center->y)}},
            std::string(kCenterSavedMessage)};
}

SaveCheck CheckThreshold(std::string_view text, char32_t decimalSymbol)
{
    // The rounded text is what gets saved: "0.125" gives 0.13, while "0.999" rounds to 1.00 and is
    // refused.
    const auto value = ThresholdToSave(text, decimalSymbol);
    if (!value)
        return Refused(kThresholdRangeMessage);
    return {{}, {KeyValue{"aivalue", *value}}, std::string(kThresholdSavedMessage)};
}

bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink)
{
    // Dropped on return, so a caller that needs the failure reason or the previous values must
    // pass its own report.
    UpdateReport report;
    return RunSave(check, configPath, sink, report);
}

bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink,
             UpdateReport& report)
{
    return RunSave(check, configPath, sink, report, UpdateOptions{});
}

bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink,
             UpdateReport& report, const UpdateOptions& options)
{
    if (!check.passed()) {
        sink.showMessage(check.refusal);
        return false;
    }
    if (!UpdateKeys(configPath, check.pairs, sink, options, report))
        return false;
    sink.showMessage(check.savedMessage);
    return true;
}

std::optional<char32_t> DecimalSymbolOf(std::string_view value)
{
    std::size_t at = value.find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return std::nullopt;
    if (value[at] == '+' || value[at] == '-')
        ++at;
    const auto isDigit = [&](std::size_t i) {
        return i < value.size() && value[i] >= '0' && value[i] <= '9';
    };
    while (isDigit(at))
        ++at;
    const auto symbol = FirstCodePoint(value.substr(std::min(at, value.size())));
    // The symbol may take several bytes, hence its size. "0,95" gives the comma; "95" and "5."
    // give nothing.
    if (!symbol || !isDigit(at + symbol->size))
        return std::nullopt;
    return symbol->value;
}

std::string DecimalSymbolNote(const SaveCheck& check, const UpdateReport& report,
                              std::string_view locale)
{
    for (const auto& [key, value] : check.pairs) {
        const auto before = std::find_if(report.previous.begin(), report.previous.end(),
                                         [&](const KeyValue& old) { return old.first == key; });
        // A key with no previous value has nothing to differ from.
        if (before == report.previous.end())
            continue;
        const auto written = DecimalSymbolOf(value);
        const auto had = DecimalSymbolOf(before->second);
        if (written && had && *written != *had)
            return Format(kOtherDecimalSymbolNote, {locale, Utf8Of(*written), Utf8Of(*had)});
    }
    return {};
}

} // namespace quenz

#include "calibration/Save.h"

#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"
#include "config/UpdateOptions.h"

namespace quenz {

namespace {

SaveCheck Refused(std::string_view message)
{
    return {std::string(message), {}, {}};
}

} // namespace

SaveCheck CheckCenterPoint(std::string_view text, CenterBounds bounds)
{
    const auto center = ParseCenterText(text);
    if (!center)
        return Refused(CenterFormatMessage);
    if (!CenterInPicture(*center, bounds))
        return Refused(CenterOutsideMessage);
    // Both keys in one update, so that x0 and y0 never disagree in the file.
    return {{},
            {KeyValue{"x0", std::to_string(center->x)}, KeyValue{"y0", std::to_string(center->y)}},
            std::string(CenterSavedMessage)};
}

SaveCheck CheckThreshold(std::string_view text, char32_t decimalSymbol)
{
    const auto value = ThresholdToSave(text, decimalSymbol);
    if (!value)
        return Refused(ThresholdRangeMessage);
    return {{}, {KeyValue{"aivalue", *value}}, std::string(ThresholdSavedMessage)};
}

bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink)
{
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

} // namespace quenz

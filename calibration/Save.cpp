#include "calibration/Save.h"

#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"

namespace quenz {

namespace {

SaveCheck Refused(const char16_t* message)
{
    return {QString::fromUtf16(message), {}, {}};
}

} // namespace

SaveCheck CheckCenterPoint(const QString& text)
{
    const auto center = ParseCenterText(text);
    if (!center)
        return Refused(CenterFormatMessage);
    if (!CenterInPicture(*center))
        return Refused(CenterOutsideMessage);
    // Both keys in one update, so that x0 and y0 never disagree in the file.
    return {{},
            {KeyValue{QStringLiteral("x0"), QString::number(center->x)},
             KeyValue{QStringLiteral("y0"), QString::number(center->y)}},
            QString::fromUtf16(CenterSavedMessage)};
}

SaveCheck CheckThreshold(const QString& text, QChar decimalSymbol)
{
    const auto value = ThresholdToSave(text, decimalSymbol);
    if (!value)
        return Refused(ThresholdRangeMessage);
    return {{},
            {KeyValue{QStringLiteral("aivalue"), *value}},
            QString::fromUtf16(ThresholdSavedMessage)};
}

bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink)
{
    if (!check.passed()) {
        sink.showMessage(check.refusal);
        return false;
    }
    if (!UpdateKeys(configPath, check.pairs, sink))
        return false;
    sink.showMessage(check.savedMessage);
    return true;
}

void SaveCenterPoint(const QString& text, const std::filesystem::path& configPath,
                     MessageSink& sink)
{
    RunSave(CheckCenterPoint(text), configPath, sink);
}

std::optional<QString> SaveThreshold(const QString& text, QChar decimalSymbol,
                                     const std::filesystem::path& configPath, MessageSink& sink)
{
    const SaveCheck check = CheckThreshold(text, decimalSymbol);
    if (!RunSave(check, configPath, sink))
        return std::nullopt;
    return check.pairs.front().second;
}

} // namespace quenz

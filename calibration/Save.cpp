#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"
#include "config/ConfigFile.h"

#include <array>

namespace quenz {

void SaveCenterPoint(const QString& text, const QString& configPath, MessageSink& sink)
{
    const auto center = ParseCenterText(text);
    if (!center) {
        sink.showMessage(QString::fromUtf16(CenterFormatMessage));
        return;
    }
    if (!CenterInPicture(*center)) {
        sink.showMessage(QString::fromUtf16(CenterOutsideMessage));
        return;
    }
    // One update for both keys, so that x0 and y0 never disagree in the file.
    const std::array<KeyValue, 2> pairs{KeyValue{QStringLiteral("x0"), QString::number(center->x)},
                                        KeyValue{QStringLiteral("y0"), QString::number(center->y)}};
    if (UpdateKeys(configPath, pairs, sink))
        sink.showMessage(QString::fromUtf16(CenterSavedMessage));
}

std::optional<QString> SaveThreshold(const QString& text, QChar decimalSymbol,
                                     const QString& configPath, MessageSink& sink)
{
    const auto value = ThresholdToSave(text, decimalSymbol);
    if (!value) {
        sink.showMessage(QString::fromUtf16(ThresholdRangeMessage));
        return std::nullopt;
    }
    if (!rwiniFile(configPath, QStringLiteral("aivalue"), *value, sink))
        return std::nullopt;
    sink.showMessage(QString::fromUtf16(ThresholdSavedMessage));
    return value;
}

} // namespace quenz

#pragma once

#include "platform/MessageSink.h"

#include <QString>

#include <cstdint>

namespace quenz {

// The center the frame's starting position stands for: the middle of an
// 800x600 picture, in picture pixels.
inline constexpr std::int32_t DefaultCenterX = 400;
inline constexpr std::int32_t DefaultCenterY = 300;
inline constexpr char16_t DefaultCenterText[] = u"400,300";

// A frame position in layout units.
struct FramePoint {
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const FramePoint&, const FramePoint&) = default;
};

// A center in picture pixels of an 800x600 picture.
struct CenterPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CenterPoint&, const CenterPoint&) = default;
};

CenterPoint CenterFromFrame(FramePoint origin, std::int32_t left, std::int32_t top);
QString CenterText(std::int32_t x, std::int32_t y);

// Saves the center field's text as x0 and y0 into the file at configPath and
// reports the outcome through sink.
void SaveCenterPoint(const QString& text, const QString& configPath, MessageSink& sink);

} // namespace quenz

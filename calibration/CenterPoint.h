#pragma once

#include "platform/MessageSink.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

// The center the frame's starting position stands for: the middle of an
// 800x600 picture, in picture pixels.
inline constexpr std::int32_t DefaultCenterX = 400;
inline constexpr std::int32_t DefaultCenterY = 300;
inline constexpr std::string_view DefaultCenterText = "400,300";

inline constexpr std::string_view CenterSavedMessage = "中心点已保存!";
inline constexpr std::string_view CenterFormatMessage = "当前中心点数据格式错误!";
inline constexpr std::string_view CenterOutsideMessage = "当前中心点超出图片范围!";

// The picture the center counts in, in picture pixels.
inline constexpr std::int32_t PictureWidth = 800;
inline constexpr std::int32_t PictureHeight = 600;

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

// Where the frame stands for center: the nearest frame position, ties to the
// even one, given the same origin. The inverse of CenterFromFrame.
FramePoint FrameFromCenter(FramePoint origin, CenterPoint center);

// Whether center is a pixel of the 800x600 picture.
bool CenterInPicture(CenterPoint center);
std::string CenterText(std::int32_t x, std::int32_t y);

// The two whole numbers of a center field's text "X,Y"; blanks around each
// number are allowed. Empty when the text is not exactly that.
std::optional<CenterPoint> ParseCenterText(std::string_view text);

// Saves the center field's text as x0 and y0 into the file at configPath and
// reports the outcome through sink. A center outside the picture is refused.
void SaveCenterPoint(std::string_view text, const std::filesystem::path& configPath,
                     MessageSink& sink);

} // namespace quenz

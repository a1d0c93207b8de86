#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

// The center the frame's starting position stands for: the middle of an
// 800x600 picture, in picture pixels.
inline constexpr std::int32_t DefaultCenterX = 400;
inline constexpr std::int32_t DefaultCenterY = 300;
inline constexpr std::string_view kDefaultCenterText = "400,300";

inline constexpr std::string_view kCenterSavedMessage = "中心点已保存!";
inline constexpr std::string_view kCenterFormatMessage = "当前中心点数据格式错误!";
inline constexpr std::string_view kCenterOutsideMessage = "当前中心点超出图片范围!";

// The picture the center counts in, in picture pixels.
inline constexpr std::int32_t PictureWidth = 800;
inline constexpr std::int32_t PictureHeight = 600;

// The pixels a center may name: 0..width-1 by 0..height-1, in center pixels,
// two to a layout unit of the drawn picture. The command line, which draws
// nothing, keeps the whole 800x600.
struct CenterBounds {
    std::int32_t width = PictureWidth;
    std::int32_t height = PictureHeight;
    friend bool operator==(const CenterBounds&, const CenterBounds&) = default;
};

// The bounds of a picture drawn drawnWidth x drawnHeight layout units.
CenterBounds BoundsOfDrawnPicture(std::int32_t drawnWidth, std::int32_t drawnHeight);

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

// Whether center is one of the pixels bounds allows.
bool CenterInPicture(CenterPoint center, CenterBounds bounds = {});
std::string CenterText(std::int32_t x, std::int32_t y);

// The two whole numbers of a center field's text "X,Y"; blanks around each
// number are allowed. Empty when the text is not exactly that.
std::optional<CenterPoint> ParseCenterText(std::string_view text);

} // namespace quenz

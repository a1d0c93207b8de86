#include "calibration/CenterPoint.h"

#include <charconv>
#include <cmath>

namespace quenz {

namespace {

// One layout unit of frame movement is two picture pixels: the view shows the
// 800x600 picture at half size.
constexpr std::int64_t PixelsPerLayoutUnit = 2;

// The center is 32-bit arithmetic without clamping; working in 64 bits and
// narrowing keeps the wrap of extreme positions defined.
std::int32_t FrameAxis(std::int32_t origin, std::int32_t position, std::int32_t center)
{
    const std::int64_t moved = std::int64_t{position} - origin;
    return static_cast<std::int32_t>(moved * PixelsPerLayoutUnit + center);
}

std::string_view TrimBlanks(std::string_view piece)
{
    while (!piece.empty() && piece.front() == ' ')
        piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ')
        piece.remove_suffix(1);
    return piece;
}

// Optional "-" and ASCII digits within 32 bits; from_chars refuses "+", blanks
// and anything non-ASCII, which is the form wanted.
std::optional<std::int32_t> WholeNumber(std::string_view piece)
{
    const std::string_view number = TrimBlanks(piece);
    const char* first = number.data();
    const char* last = first + number.size();
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last)
        return std::nullopt;
    return value;
}

} // namespace

CenterPoint CenterFromFrame(FramePoint origin, std::int32_t left, std::int32_t top)
{
    return {FrameAxis(origin.left, left, DefaultCenterX),
            FrameAxis(origin.top, top, DefaultCenterY)};
}

FramePoint FrameFromCenter(FramePoint origin, CenterPoint center)
{
    // An odd pixel lies half a unit off; nearbyint rounds the position to
    // the even unit, as every rounding to a whole unit does here.
    const auto axis = [](std::int32_t from, std::int32_t pixel, std::int32_t home) {
        const double units = (std::int64_t{pixel} - home) / double(PixelsPerLayoutUnit);
        return static_cast<std::int32_t>(std::nearbyint(from + units));
    };
    return {axis(origin.left, center.x, DefaultCenterX),
            axis(origin.top, center.y, DefaultCenterY)};
}

CenterBounds BoundsOfDrawnPicture(std::int32_t drawnWidth, std::int32_t drawnHeight)
{
    return {static_cast<std::int32_t>(std::int64_t{drawnWidth} * PixelsPerLayoutUnit),
            static_cast<std::int32_t>(std::int64_t{drawnHeight} * PixelsPerLayoutUnit)};
}

bool CenterInPicture(CenterPoint center, CenterBounds bounds)
{
    return center.x >= 0 && center.x < bounds.width && center.y >= 0 && center.y < bounds.height;
}

std::string CenterText(std::int32_t x, std::int32_t y)
{
    return std::to_string(x) + ',' + std::to_string(y);
}

std::optional<CenterPoint> ParseCenterText(std::string_view text)
{
    // Only U+002C separates; a full-width comma stays inside a piece. In
    // UTF-8 the byte ',' is never part of another character.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    const auto x = WholeNumber(text.substr(0, comma));
    const auto y = WholeNumber(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return CenterPoint{*x, *y};
}

} // namespace quenz

/*
 * Maps center pixels to pixels of the loaded file and words the result for the readout.
 * FilePixelAt and FileRangeAt do the mapping in integers, ScaleText gives the ratio as text, and
 * the two readout functions assemble the line from ranges and values handed to them.
 * WidestReadoutTexts runs those same two functions on extreme values, so a change to their wording
 * carries over to the room reserved for it.
 */
#include "window/Readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quenz {

namespace {

long long Scaled(long long at, int fileSize, int boundsSize)
{
    // Multiplies before dividing to keep the fraction until the end; the 64-bit operand keeps the
    // product of two int-sized values from overflowing.
    return at * fileSize / boundsSize;
}

int Clamped(long long pixel, int fileSize)
{
    // Needs fileSize of at least 1, since std::clamp requires its lower limit not to exceed the
    // upper one; callers check the sizes first.
    return static_cast<int>(std::clamp<long long>(pixel, 0, fileSize - 1));
}

// "x" for one pixel, "x0–x1" for several.
std::string Span(int first, int last)
{
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string Pair(int a, int b)
{
    return std::to_string(a) + ',' + std::to_string(b);
}

std::string Joined(const std::vector<int>& values)
{
    std::string text;
    for (const int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// Two decimals at most, the zeros after the last digit that counts dropped.
std::string Decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    // Stops at the decimal point at the latest, so zeros of the whole part survive: "10.00"
    // becomes "10." here and "10" below.
    while (result.back() == '0')
        result.pop_back();
    if (result.back() == '.')
        result.pop_back();
    return result;
}

// An ideographic space between the groups, as the status line is spaced.
constexpr std::string_view Gap = "\u3000";

} // namespace

FilePixel FilePixelAt(CenterPoint center, FileSize file, CenterBounds bounds)
{
    if (file.width <= 0 || file.height <= 0 || bounds.width <= 0 || bounds.height <= 0)
        return {};
    return {Clamped(Scaled(center.x, file.width, bounds.width), file.width),
            Clamped(Scaled(center.y, file.height, bounds.height), file.height)};
}

FileRect FileRangeAt(CenterPoint center, FileSize file, CenterBounds bounds)
{
    const FilePixel first = FilePixelAt(center, file, bounds);
    // The scaling below would divide by zero or clamp to an empty range; first is already 0,0 in
    // this case.
    if (file.width <= 0 || file.height <= 0 || bounds.width <= 0 || bounds.height <= 0)
        return {first.x, first.y, 1, 1};
    // For 1920 file pixels over 800, center 1 covers 2–3 and center 2 covers 4–6. For 400 over
    // 800, center 2 starts at 1 but the next one's start less one is 0, so the max below keeps the
    // range at one pixel.
    const int lastX = Clamped(Scaled(center.x + 1LL, file.width, bounds.width) - 1, file.width);
    const int lastY = Clamped(Scaled(center.y + 1LL, file.height, bounds.height) - 1, file.height);
    return {first.x, first.y, std::max(lastX, first.x) - first.x + 1,
            std::max(lastY, first.y) - first.y + 1};
}

std::string ScaleText(FileSize file, CenterBounds bounds)
{
    if (bounds.width <= 0 || bounds.height <= 0 ||
        (file.width == bounds.width && file.height == bounds.height))
        return {};
    const std::string x = Decimal(double(file.width) / bounds.width);
    const std::string y = Decimal(double(file.height) / bounds.height);
    // Compared as text, so axes that differ only beyond two decimals give a single number.
    return x == y ? x : x + "×" + y;
}

std::string PointerReadoutText(CenterPoint pointer, FileRect range, Rgb colour,
                               const std::vector<int>& samples)
{
    std::string text = "指针 " + Pair(pointer.x, pointer.y) + std::string(Gap) + "原图 " +
                       Span(range.left, range.right()) + ',' + Span(range.top, range.bottom()) +
                       std::string(Gap) + "RGB " + Pair(colour.r, colour.g) + ',' +
                       std::to_string(colour.b);
    if (!samples.empty())
        text += std::string(Gap) + "值 " + Joined(samples);
    return text;
}

std::string PictureReadoutText(FileSize file, FileRect center, const std::string& scale,
                               bool orientationNotApplied)
{
    std::string text = "图片 " + std::to_string(file.width) + "×" + std::to_string(file.height);
    if (orientationNotApplied)
        text += std::string(Gap) + "方向未应用";
    text += std::string(Gap) + "中心点原图 " + Span(center.left, center.right()) + ',' +
            Span(center.top, center.bottom());
    if (!scale.empty())
        text += std::string(Gap) + "1 单位 = " + scale + " 像素";
    return text;
}

std::vector<std::string> WidestReadoutTexts(FileSize file, CenterBounds bounds,
                                            const PictureFacts& facts)
{
    // The largest value of every number has its most digits; the widest
    // range spans the scale rounded up, and ends at the file's last pixel.
    const auto widest = [](int fileSize, int boundsSize) {
        // Division rounded up: 1920 over 800 gives 3, the width of the range 4–6. Bounds of zero
        // give 1 instead of a division by zero.
        return boundsSize > 0 ? std::max(1, (fileSize + boundsSize - 1) / boundsSize) : 1;
    };
    const int spanX = widest(file.width, bounds.width);
    const int spanY = widest(file.height, bounds.height);
    const FileRect range{std::max(0, file.width - spanX), std::max(0, file.height - spanY), spanX,
                         spanY};
    // The largest sample of that depth, 255 for 8 bits and 65535 for 16; the clamp keeps the shift
    // in range.
    const int most = (1 << std::clamp(facts.sampleBits, 1, 16)) - 1;
    const std::vector<int> samples(std::size_t(facts.sampleChannels), most);
    const std::string longest[] = {
        PointerReadoutText({bounds.width - 1, bounds.height - 1}, range, {255, 255, 255}, samples),
        PictureReadoutText(file, range, ScaleText(file, bounds), facts.orientationNotApplied)};
    std::vector<std::string> texts;
    for (char digit = '0'; digit <= '9'; ++digit)
        for (std::string text : longest) {
            // Works byte by byte, which leaves the Chinese text alone: in UTF-8 the bytes of a
            // multi-byte character are never ASCII digits. text is a copy, so longest serves again
            // for the next digit.
            std::replace_if(
                text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }, digit);
            // The "1" of "1 单位" is no number that grows.
            if (const std::size_t unit = text.find(" 单位"); unit != std::string::npos)
                text[unit - 1] = '1';
            texts.push_back(std::move(text));
        }
    return texts;
}

} // namespace quenz

#include "window/SavedValuesText.h"

#include "platform/Text.h"
#include "window/Readout.h"

#include <vector>

namespace quenz {

namespace {

// %1 why the rollback of the killed save that left the values could not run.
constexpr std::string_view kHalfWrittenPrefix = "上次中断的保存留下的值（尚未恢复：%1）：";

std::string Missing(const std::string& keys)
{
    return "没有" + keys + "项";
}

// The notes as they stand before the values, each followed by a space.
std::string NotesBefore(std::span<const std::string> notes)
{
    std::string text;
    for (const std::string& note : notes)
        text += note + "\u3000";
    return text;
}

} // namespace

std::string SavedValuesText(const SavedValues& saved)
{
    // Values a killed save half wrote are not called saved.
    const std::string prefix = saved.interrupted.empty()
                                   ? std::string("已保存：")
                                   : Format(kHalfWrittenPrefix, {saved.interrupted});
    switch (saved.state) {
    case ReadState::Missing:
        return prefix + "配置文件config.ini不存在";
    case ReadState::Unreadable:
        return prefix + "配置文件config.ini无法读取（" + saved.error + "）";
    case ReadState::Read:
        break;
    }
    // Only the beginning of a huge file is read: say so rather than that the key is absent.
    const auto absent = [&saved](const std::string& keys) {
        return saved.cut ? "文件过大，开头4 MiB中" + Missing(keys) : Missing(keys);
    };
    std::string center;
    if (saved.x0 && saved.y0)
        center = *saved.x0 + ',' + *saved.y0;
    else if (saved.x0)
        center = absent("y0");
    else if (saved.y0)
        center = absent("x0");
    else
        center = absent("x0、y0");
    const std::string threshold = saved.aivalue ? *saved.aivalue : absent("aivalue");
    // An ideographic space between the two, as the labels above are spaced.
    return prefix + "中心点 " + center + "\u3000阈值 " + threshold;
}

std::string SavedValuesText(const SavedValues& saved, std::span<const std::string> notes)
{
    return NotesBefore(notes) + SavedValuesText(saved);
}

std::string FittedSavedValuesLine(std::span<const std::string> notes, const std::string& values,
                                  int width, const std::function<int(std::string_view)>& measure)
{
    const std::string before = NotesBefore(notes);
    if (before.empty() || measure(before + values) <= width)
        return before + values;
    // The longest start of the notes, whole characters, that leaves the
    // values their room.
    const std::string ellipsis = "…\u3000";
    const int room = width - measure(ellipsis + values);
    std::vector<std::size_t> ends; // where each character of the notes ends
    for (std::size_t at = 0; at < before.size();) {
        const auto character = FirstCodePoint(std::string_view(before).substr(at));
        at += character ? character->size : 1;
        ends.push_back(at);
    }
    std::size_t low = 0; // characters known to fit
    std::size_t high = ends.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(std::string_view(before).substr(0, ends[mid - 1])) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    if (room <= 0 || low == 0)
        return values;
    return before.substr(0, ends[low - 1]) + ellipsis + values;
}

std::string RefusedSaveNote(std::string_view reason)
{
    return "未保存：" + std::string(reason);
}

std::string SavedValuesHint(const std::string& shownPath, const std::string& shortcut)
{
    return shownPath + '\n' + std::string(kUseSavedValuesCaption) + "：" + shortcut;
}

std::string SavedValuesHint(const SavedValues& saved, const std::string& shownPath,
                            const std::string& shortcut, std::span<const std::string> notes)
{
    // Without notes the tooltip leaves the values out; with them it repeats the values, on a line
    // between the notes and the path.
    if (notes.empty())
        return SavedValuesHint(shownPath, shortcut);
    std::string text;
    for (const std::string& note : notes)
        text += note + '\n';
    return text + SavedValuesText(saved) + '\n' + SavedValuesHint(shownPath, shortcut);
}

std::string SavedUnitsHint(PixelSize file, CenterBounds bounds)
{
    std::string text = "x0、y0 以 800×600 图片的像素计，读取此文件的程序也这样读取";
    const std::string scale = ScaleText(file, bounds);
    if (scale.empty())
        return text + "。";
    const auto size = [](int width, int height) {
        return std::to_string(width) + "×" + std::to_string(height);
    };
    return text + "；载入的图片 " + size(file.width, file.height) + " 画在 " +
           size(bounds.width, bounds.height) + " 单位上，1 单位 = " + scale +
           " 原图像素：原图 x = x0 × " + std::to_string(file.width) + " ÷ " +
           std::to_string(bounds.width) + "，y 同理，舍去小数。";
}

} // namespace quenz

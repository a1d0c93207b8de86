#include "window/SavedValuesText.h"

#include "platform/Text.h"

namespace quenz {

namespace {

// %1 why the rollback of the killed save that left the values could not run.
constexpr std::string_view kHalfWrittenPrefix = "上次中断的保存留下的值（尚未恢复：%1）：";

std::string Missing(const std::string& keys)
{
    return "没有" + keys + "项";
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
    std::string text;
    for (const std::string& note : notes)
        text += note + "\u3000";
    return text + SavedValuesText(saved);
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
    if (notes.empty())
        return SavedValuesHint(shownPath, shortcut);
    std::string text;
    for (const std::string& note : notes)
        text += note + '\n';
    return text + SavedValuesText(saved) + '\n' + SavedValuesHint(shownPath, shortcut);
}

} // namespace quenz

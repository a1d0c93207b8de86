#pragma once

#include "config/SavedValues.h"

#include <string>

namespace quenz {

// What the status line says the configuration file holds, for example
// "已保存：中心点 412,288　阈值 0.90"; a missing file, an unreadable one or a
// missing key is said instead of its value. UTF-8.
std::string SavedValuesText(const SavedValues& saved);

// The status line's tooltip: the file's full path, and the shortcut that
// takes the saved values into the fields.
std::string SavedValuesHint(const std::string& shownPath, const std::string& shortcut);

// The context-menu entry that takes the saved values into the fields.
inline constexpr std::string_view UseSavedValuesCaption = "使用已保存的值";

} // namespace quenz

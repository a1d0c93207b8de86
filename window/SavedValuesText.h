#pragma once

#include "calibration/CenterPoint.h"
#include "config/SavedValues.h"
#include "pictures/CoverSize.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quenz {

// What the status line says the configuration file holds, for example
// "已保存：中心点 412,288　阈值 0.90"; a missing file, an unreadable one or a
// missing key is said instead of its value, and values an interrupted save
// left are said to be that, with why they were not rolled back. UTF-8.
std::string SavedValuesText(const SavedValues& saved);

// The same line with notes in front: why the last save was refused, what the
// user was told once (an interrupted save rolled back). Each note stays until
// the next successful save or a change of what the file holds.
std::string SavedValuesText(const SavedValues& saved, std::span<const std::string> notes);

// The same line as it fits width, in the units measure gives a text's width
// in: the saved values always whole; the notes before them shortened with
// "…" to the room left, or left out when none is. The tooltip and screen
// readers have the whole line.
std::string FittedSavedValuesLine(std::span<const std::string> notes, const std::string& values,
                                  int width, const std::function<int(std::string_view)>& measure);

// The note for a save the file refused, from the reason the update gave.
std::string RefusedSaveNote(std::string_view reason);

// The status line's tooltip: the file's full path, and the shortcut that
// takes the saved values into the fields.
std::string SavedValuesHint(const std::string& shownPath, const std::string& shortcut);
// With notes, which leave the line little room: each in full, then what the
// file holds, above the path.
std::string SavedValuesHint(const SavedValues& saved, const std::string& shownPath,
                            const std::string& shortcut, std::span<const std::string> notes);

// What the saved center's numbers are, for the tooltip: pixels of an 800x600
// picture, as the program reading the file takes them, and what one of them
// spans on the picture loaded, file pixels bounds one.
std::string SavedUnitsHint(PixelSize file, CenterBounds bounds);

// The context-menu entry that takes the saved values into the fields.
inline constexpr std::string_view kUseSavedValuesCaption = "使用已保存的值";

} // namespace quenz

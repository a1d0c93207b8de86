#pragma once

#include "window/Geometry.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quenz::controls {

// What a control is to the user.
enum class Role {
    LoadPicture,
    ShowFrame,
    CenterLabel,
    CenterField,
    SaveCenter,
    ThresholdLabel,
    ThresholdField,
    RestoreCenter,
    RestoreThreshold,
    SaveThreshold,
    FrameHandle,
    PictureView,
    Note,
    SavedValuesLine,
    PointerReadout,
};

enum class Kind { Button, Label, Field, Handle, View, Line };
enum class Font { Normal, Bold };
// The text's colour: the system's window text, or fixed.
enum class Colour : std::uint32_t {
    System = 0xFFFFFFFF,
    Black = 0x000000,
    Blue = 0x0000FF,
    Purple = 0x800080,
};

// One control of the window, as both windows build it.
struct Control {
    Role role;
    Kind kind;
    int id;                // what the test probe and assistive technology see
    std::string_view name; // its object name, for tests and the accessibility tree
    std::string_view caption;
    LayoutRect place; // layout units of the window's client area
    Font font = Font::Normal;
    Colour colour = Colour::System;
    // What a screen reader says of it beyond its caption; empty for none.
    std::string_view description = {};
};

// Every control in creation order, which is the tab order: each label comes
// just before its field, so assistive technology names the field by it; the
// handle comes after the controls of the stored layout. Later controls lie
// above earlier ones, except that the handle lies above the view.
std::span<const Control> Table();
const Control& Of(Role role);

// The font's size: Tahoma 8 pt, 11 pixels at 96 dpi.
inline constexpr int kFontPoints = 8;
inline constexpr int kFontPixels = 11;

} // namespace quenz::controls

#pragma once

#include "window/Geometry.h"
#include "window/Layout.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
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
    // A field that lets in only the keys the session allows (and pastes
    // only what they could type).
    bool keyFiltered = false;
};

// Every control in creation order, which is the tab order: each label comes
// just before its field, so assistive technology names the field by it; the
// handle comes after the controls of the stored layout. Later controls lie
// above earlier ones, except that the handle lies above the view.
inline constexpr Control kControls[] = {
    {Role::LoadPicture, Kind::Button, 101, "loadPictureButton", "载入图片",
     layout::LoadPictureButton},
    {Role::ShowFrame, Kind::Button, 102, "showFrameButton", "显示校准框", layout::ShowFrameButton},
    {Role::CenterLabel, Kind::Label, 103, "centerLabel", "当前中心点X,Y：", layout::CenterLabel},
    {Role::CenterField, Kind::Field, 104, "centerField", "400,300", layout::CenterField},
    {Role::SaveCenter, Kind::Button, 105, "saveCenterButton", "保存中心点",
     layout::SaveCenterButton},
    {Role::ThresholdLabel, Kind::Label, 106, "thresholdLabel", "当前返回阈值：",
     layout::ThresholdLabel, Font::Normal, Colour::Black},
    {Role::ThresholdField,
     Kind::Field,
     107,
     "thresholdField",
     "",
     layout::ThresholdField,
     Font::Normal,
     Colour::Black,
     {},
     true},
    {Role::RestoreCenter, Kind::Button, 108, "restoreCenterButton", "恢复默认",
     layout::RestoreCenterButton, Font::Normal, Colour::System,
     "把中心点恢复为默认值400,300，校准框回到起始位置"},
    {Role::RestoreThreshold, Kind::Button, 109, "restoreThresholdButton", "恢复默认",
     layout::RestoreThresholdButton},
    {Role::SaveThreshold, Kind::Button, 110, "saveThresholdButton", "保存阈值",
     layout::SaveThresholdButton},
    {Role::FrameHandle, Kind::Handle, 112, "frameHandle", "按住移动", layout::FrameHome,
     Font::Normal, Colour::Blue},
    {Role::PictureView, Kind::View, 113, "pictureView", "", layout::PictureView},
    {Role::Note, Kind::Label, 111, "note",
     "注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！", layout::Note,
     Font::Bold, Colour::Purple},
    {Role::SavedValuesLine, Kind::Line, 114, "savedValuesLine", "", layout::SavedValuesLine},
    {Role::PointerReadout, Kind::Line, 115, "pointerReadout", "", layout::PointerReadout},
};

constexpr std::span<const Control> Table()
{
    return kControls;
}

// The table lists the roles in their order, so a role is its own index.
constexpr bool RolesInOrder()
{
    for (std::size_t i = 0; i < std::size(kControls); ++i)
        if (std::size_t(kControls[i].role) != i)
            return false;
    return true;
}
static_assert(RolesInOrder(), "every role once, in the order the enumeration gives them");

constexpr const Control& Of(Role role)
{
    return kControls[std::size_t(role)];
}

// The control with this id; none for an id of no control of the table.
constexpr const Control* WithId(int id)
{
    for (const Control& control : kControls)
        if (control.id == id)
            return &control;
    return nullptr;
}

// The font's size: Tahoma 8 pt, 11 pixels at 96 dpi.
inline constexpr int kFontPoints = 8;
inline constexpr int kFontPixels = 11;

} // namespace quenz::controls

/*
 * Holds the window's controls as one constant table and hands it out whole or one entry at a time.
 * Each entry joins a role to its kind, id, object name, caption and place, the places coming from
 * the layout's constants. Code that builds the window can walk the span, while code that knows a
 * role looks up its entry. Nothing here changes at run time, so spans and references stay valid
 * throughout.
 */
#include "window/ControlTable.h"

#include "window/Layout.h"

#include <algorithm>

namespace quenz::controls {

namespace {

// Ids need not follow the order: the note has 111 but comes after 112 and 113. Entries that stop
// early take the normal font, the system colour and no description.
constexpr Control kControls[] = {
    {Role::LoadPicture, Kind::Button, 101, "loadPictureButton", "载入图片",
     layout::LoadPictureButton},
    {Role::ShowFrame, Kind::Button, 102, "showFrameButton", "显示校准框", layout::ShowFrameButton},
    {Role::CenterLabel, Kind::Label, 103, "centerLabel", "当前中心点X,Y：", layout::CenterLabel},
    {Role::CenterField, Kind::Field, 104, "centerField", "400,300", layout::CenterField},
    {Role::SaveCenter, Kind::Button, 105, "saveCenterButton", "保存中心点",
     layout::SaveCenterButton},
    {Role::ThresholdLabel, Kind::Label, 106, "thresholdLabel", "当前返回阈值：",
     layout::ThresholdLabel, Font::Normal, Colour::Black},
    {Role::ThresholdField, Kind::Field, 107, "thresholdField", "", layout::ThresholdField,
     Font::Normal, Colour::Black},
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

} // namespace

std::span<const Control> Table()
{
    return kControls;
}

// Searches by role, so an entry's position does not matter here. The role must have an entry, as
// the result is dereferenced at once.
const Control& Of(Role role)
{
    return *std::find_if(std::begin(kControls), std::end(kControls),
                         [role](const Control& control) { return control.role == role; });
}

} // namespace quenz::controls

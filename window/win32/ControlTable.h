#pragma once

#include "window/ControlTable.h"
#include "window/Geometry.h"
#include "window/win32/Units.h"

#include <span>
#include <string>
#include <windows.h>

namespace quenz::win32 {

// The ids of the controls the window itself handles by name; every
// control's id, what the test probe and assistive technology see, is in the
// model's table (window/ControlTable.h).
enum ControlId : int {
    kLoadPictureId = controls::Of(controls::Role::LoadPicture).id,
    kNoteId = controls::Of(controls::Role::Note).id,
    kFrameHandleId = controls::Of(controls::Role::FrameHandle).id,
    kPictureViewId = controls::Of(controls::Role::PictureView).id,
    kSavedValuesLineId = controls::Of(controls::Role::SavedValuesLine).id,
    kPointerReadoutId = controls::Of(controls::Role::PointerReadout).id,
};

// One standard control of the window: the model's entry, as a Windows
// control class and style.
struct ControlPlace {
    int id;
    const wchar_t* windowClass;
    std::wstring text;
    LayoutRect place;
    DWORD style;
    const controls::Control* control;
};

// The window's standard controls (buttons, labels, fields) in the model's
// creation and tab order; the handle and the view, the window's own, are not
// among them.
std::span<const ControlPlace> StandardControls();

// Creates one of them as a visible child of parent, at place in device pixels.
HWND CreateStandardControl(HWND parent, const ControlPlace& entry, RECT place);

// Tahoma 8 pt (11 device pixels at 96 dpi), the window's font, or bold.
HFONT LayoutFont(Scale scale, bool bold);

} // namespace quenz::win32

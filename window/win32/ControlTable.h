#pragma once

#include "window/Geometry.h"
#include "window/win32/Units.h"

#include <span>
#include <windows.h>

namespace quenz::win32 {

// Control ids: what the test probe and assistive technology see.
enum ControlId : int {
    kLoadPictureId = 101,
    kShowFrameId,
    kCenterLabelId,
    kCenterFieldId,
    kSaveCenterId,
    kThresholdLabelId,
    kThresholdFieldId,
    kRestoreCenterId,
    kRestoreThresholdId,
    kSaveThresholdId,
    kNoteId,
    kFrameHandleId,
    kPictureViewId,
    kSavedValuesLineId,
    kPointerReadoutId,
};

// One standard control of the window: what it is, what it says and where it
// goes.
struct ControlPlace {
    int id;
    const wchar_t* windowClass;
    const wchar_t* text;
    LayoutRect place;
    DWORD style;
};

// The window's standard controls (buttons, labels, fields) in creation and
// tab order; the window's own widgets come in before the note.
std::span<const ControlPlace> StandardControls();

// Creates one of them as a visible child of parent, at place in device pixels.
HWND CreateStandardControl(HWND parent, const ControlPlace& entry, RECT place);

// Tahoma 8 pt (11 device pixels at 96 dpi), the window's font, or bold for
// the note.
HFONT LayoutFont(Scale scale, bool bold);

} // namespace quenz::win32

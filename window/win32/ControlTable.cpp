#include "window/win32/ControlTable.h"

#include "window/Layout.h"

#include <string_view>

namespace quenz::win32 {

namespace {

constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kField = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// Tab order is creation order; each label comes just before its field, so
// assistive technology names the field by it.
const ControlPlace kControls[] = {
    {kLoadPictureId, L"BUTTON", L"载入图片", layout::LoadPictureButton, kButton},
    {kShowFrameId, L"BUTTON", L"显示校准框", layout::ShowFrameButton, kButton},
    {kCenterLabelId, L"STATIC", L"当前中心点X,Y：", layout::CenterLabel, kLabel},
    {kCenterFieldId, L"EDIT", L"400,300", layout::CenterField, kField},
    {kSaveCenterId, L"BUTTON", L"保存中心点", layout::SaveCenterButton, kButton},
    {kThresholdLabelId, L"STATIC", L"当前返回阈值：", layout::ThresholdLabel, kLabel},
    {kThresholdFieldId, L"EDIT", L"", layout::ThresholdField, kField},
    {kRestoreCenterId, L"BUTTON", L"恢复默认", layout::RestoreCenterButton, kButton},
    {kRestoreThresholdId, L"BUTTON", L"恢复默认", layout::RestoreThresholdButton, kButton},
    {kSaveThresholdId, L"BUTTON", L"保存阈值", layout::SaveThresholdButton, kButton},
    {kNoteId, L"STATIC", L"注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！",
     layout::Note, kLabel},
    {kSavedValuesLineId, L"STATIC", L"", layout::SavedValuesLine,
     kLabel | SS_ENDELLIPSIS | SS_NOTIFY},
    // Drawn by the window, right-aligned, exactly as wide as measured.
    {kPointerReadoutId, L"STATIC", L"", layout::PointerReadout, SS_OWNERDRAW},
};

} // namespace

std::span<const ControlPlace> StandardControls()
{
    return kControls;
}

HWND CreateStandardControl(HWND parent, const ControlPlace& entry, RECT place)
{
    // Fields are sunken, as dialog fields are.
    const DWORD extended = std::wstring_view(entry.windowClass) == L"EDIT" ? WS_EX_CLIENTEDGE : 0;
    return CreateWindowExW(extended, entry.windowClass, entry.text,
                           WS_CHILD | WS_VISIBLE | entry.style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)),
                           GetModuleHandleW(nullptr), nullptr);
}

HFONT LayoutFont(Scale scale, bool bold)
{
    // Scaled from its point size, not from its 11 pixels: 13.75 and 16.5
    // pixels at 120 and 144 dpi would round up to 14 and 17, the font would
    // outgrow the layout, and the note, whose longest line fills its 210
    // units at 96 dpi, would take a third line.
    constexpr int points = 8;
    return CreateFontW(-MulDiv(points, scale.dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

} // namespace quenz::win32

#include "window/win32/ControlTable.h"

#include "window/win32/Units.h"

#include <string_view>
#include <vector>

namespace quenz::win32 {

namespace {

// WS_TABSTOP lets the Tab key reach the control; labels go without it and are skipped.
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kField = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

std::vector<ControlPlace> Standard()
{
    std::vector<ControlPlace> places;
    for (const controls::Control& control : controls::Table()) {
        ControlPlace place{control.id,    L"STATIC", Wide(control.caption),
                           control.place, kLabel,    &control};
        switch (control.kind) {
        case controls::Kind::Button:
            place.windowClass = L"BUTTON";
            place.style = kButton;
            break;
        case controls::Kind::Field:
            place.windowClass = L"EDIT";
            place.style = kField;
            break;
        case controls::Kind::Line:
            // Both drawn by the window: the readout left-aligned, exactly as
            // wide as measured; the saved values whole, the notes before them
            // shortened, the whole text left for screen readers.
            place.style = control.role == controls::Role::PointerReadout
                              ? DWORD(SS_OWNERDRAW)
                              : DWORD(SS_OWNERDRAW | SS_NOTIFY);
            break;
        case controls::Kind::Label:
            break;
        case controls::Kind::Handle:
        case controls::Kind::View:
            continue;
        }
        places.push_back(std::move(place));
    }
    return places;
}

} // namespace

std::span<const ControlPlace> StandardControls()
{
    static const std::vector<ControlPlace> places = Standard();
    return places;
}

HWND CreateStandardControl(HWND parent, const ControlPlace& entry, RECT place)
{
    // Fields are sunken, as dialog fields are.
    const DWORD extended = std::wstring_view(entry.windowClass) == L"EDIT" ? WS_EX_CLIENTEDGE : 0;
    return CreateWindowExW(extended, entry.windowClass, entry.text.c_str(),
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
    return CreateFontW(-MulDiv(controls::kFontPoints, scale.dpi, 72), 0, 0, 0,
                       bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

} // namespace quenz::win32

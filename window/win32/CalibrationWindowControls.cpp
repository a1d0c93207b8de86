// Building the window: its controls from the control table in creation and
// tab order, their fonts and colours, the bottom edge sized for the readout,
// the window's place, and the keys the window takes before the dialog keys.
#include "calibration/Threshold.h"
#include "window/Layout.h"
#include "window/Readout.h"
#include "window/WindowPlacement.h"
#include "window/win32/ButtonKeys.h"
#include "window/win32/CalibrationWindow.h"
#include "window/win32/Dpi.h"
#include "window/win32/FieldFilter.h"
#include "window/win32/MeasuredText.h"

#include <algorithm>
#include <commctrl.h>
#include <iterator>
#include <utility>

namespace quenz::win32 {

namespace {

// Compared without regard to case, as the system registers the class as "Button". A name too long
// for the buffer is cut to 15 characters and still cannot match.
bool IsButton(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, int(std::size(name)));
    return lstrcmpiW(name, L"BUTTON") == 0;
}

} // namespace

// The table holds a colour as 0xRRGGBB, while COLORREF has red in the low byte: 0x112233 splits
// into 0x11, 0x22 and 0x33 and becomes 0x00332211. An id that is not in the table, or one marked
// System, gets the system's window text colour.
COLORREF TextColour(int id)
{
    for (const controls::Control& control : controls::Table()) {
        if (control.id != id || control.colour == controls::Colour::System)
            continue;
        const auto rgb = std::uint32_t(control.colour);
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

void CalibrationWindow::createControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlPlace& entry : StandardControls()) {
        // Creation order is also tab order, so the handle and the view take their place just
        // before this control. Without a kNoteId entry neither would exist, and the code below
        // uses both unchecked.
        if (entry.id == kNoteId) {
            // The handle lies above the view: created first, it is higher.
            handle_ = std::make_unique<FrameHandle>(hwnd_, kFrameHandleId);
            view_ = std::make_unique<PictureView>(hwnd_, kPictureViewId, layout::PictureView);
            handle_->setView(view_->hwnd());
        }
        CreateStandardControl(hwnd_, entry, {}); // placed by layOut
    }
    // The saved-values line's tooltip: the file's path, the shortcut, the
    // notes in full. Its text comes with the values.
    savedValuesTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    // TTF_IDISHWND makes uId a control's handle, so the control must exist by now. TTF_SUBCLASS
    // lets the tooltip see the control's mouse messages without the window passing them on.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(kSavedValuesLineId));
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(savedValuesTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    for (const ControlPlace& entry : StandardControls()) {
        const controls::Control& item = *entry.control;
        HWND window = control(entry.id);
        if (item.kind == controls::Kind::Button) {
            InstallEnterPressesButton(window);
        } else if (item.kind == controls::Kind::Field) {
            // The session decides which characters a field takes. The role is captured by value,
            // so the filter does not depend on the loop's variables.
            if (item.keyFiltered)
                InstallFieldKeyFilter(window, [this, role = item.role](char32_t ch) {
                    return session_.fieldKeyAllowed(role, ch);
                });
            // The text is read when Enter is pressed, not when the callback is installed.
            InstallFieldEnter(window, [this, window, role = item.role] {
                apply(session_.fieldConfirmed(role, WindowTextOf(window)));
            });
        }
    }

    const auto doubleClicked = [this](LayoutPoint at) { apply(session_.doubleClick(at.x, at.y)); };
    view_->setCallbacks([this](std::optional<LayoutPoint> at) { pointerMoved(at); }, doubleClicked);
    view_->loupe().setLingerOver([this] { apply(session_.lingerOver()); });
    FrameHandle::Events events;
    events.pressed = [this](UINT, LayoutPoint at) { apply(session_.press(at)); };
    events.dragged = [this](LayoutPoint at) { apply(session_.drag(at)); };
    events.hovered = [this](LayoutPoint at) { pointerMoved(at); };
    events.released = [this] { apply(session_.release()); };
    // Windows sends a double click in place of the second button press. The press is therefore
    // passed on here as well, after the double click's view has been applied, so the session still
    // hears of the button going down.
    events.doubleClicked = [this, doubleClicked](LayoutPoint at) {
        doubleClicked(at);
        apply(session_.press(at));
    };
    events.focusChanged = [this](bool focused) { apply(session_.frameFocus(focused)); };
    // Leaving the handle is reported like a pointer with no place, through the same path as the
    // view's own moves.
    events.left = [this] { pointerMoved(std::nullopt); };
    handle_->setEvents(std::move(events));
}

// Places and fonts all follow from scale_, so it must be set first. The method can run again at
// another scale: it frees the earlier fonts, then repeats the stored bottom edge and handle
// places.
void CalibrationWindow::layOut()
{
    if (font_)
        DeleteObject(font_);
    if (boldFont_)
        DeleteObject(boldFont_);
    font_ = LayoutFont(scale_, false);
    boldFont_ = LayoutFont(scale_, true);
    for (const ControlPlace& entry : StandardControls()) {
        HWND item = control(entry.id);
        const RECT r = scale_.rect(entry.place);
        SetWindowPos(item, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const bool bold = entry.control->font == controls::Font::Bold;
        // FALSE asks for no redraw per control; the whole window is invalidated once at the end.
        SendMessageW(item, WM_SETFONT, WPARAM(bold ? boldFont_ : font_), FALSE);
    }
    // Empty during construction, when the session has not yet given its texts; the first view that
    // brings them sizes the bottom edge through apply().
    if (!readoutTexts_.empty())
        placeBottomEdge(readoutTexts_);
    view_->setScale(scale_, font_);
    // A width makes the tooltip break its text at the line ends.
    SendMessageW(savedValuesTip_, TTM_SETMAXTIPWIDTH, 0, scale_.px(600));
    placeHandle(handleView_);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The width is measured in pixels, turned into layout units to divide the edge between the two
// lines, then scaled back to pixels for each control.
void CalibrationWindow::placeBottomEdge(const std::vector<std::string>& readoutTexts)
{
    // From layOut() the argument is readoutTexts_ itself. Copying it onto itself changes nothing,
    // but clearing or moving the member first would lose the texts about to be measured.
    readoutTexts_ = readoutTexts; // measured again at another scale
    const int widest = WidestTextWidth(control(kPointerReadoutId), readoutTexts); // device pixels
    const layout::TextLines lines = layout::PlaceTextLines(scale_.unitsHolding(widest));
    for (const auto& [id, place] : {std::pair{kSavedValuesLineId, lines.savedValuesLine},
                                    std::pair{kPointerReadoutId, lines.pointerReadout}}) {
        const RECT r = scale_.rect(place);
        SetWindowPos(control(id), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CalibrationWindow::drawReadout(const DRAWITEMSTRUCT& item)
{
    // colourOf() does more than return the brush: it also sets the text colour and transparent
    // background on this DC, so it must run before the text is drawn.
    const HBRUSH background = HBRUSH(colourOf(item.hDC, item.hwndItem));
    FillRect(item.hDC, &item.rcItem, background);
    // The control's own font is selected for drawing, and the DC gets its previous one back at the
    // end.
    const HGDIOBJ old =
        SelectObject(item.hDC, HFONT(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    DrawLeftAligned(item.hDC, item.rcItem, Wide(WindowTextOf(item.hwndItem)));
    SelectObject(item.hDC, old);
}

void CalibrationWindow::drawSavedValues(const DRAWITEMSTRUCT& item)
{
    const HBRUSH background = HBRUSH(colourOf(item.hDC, item.hwndItem));
    FillRect(item.hDC, &item.rcItem, background);
    // Selected before FittedLine(), which is given this DC to fit the text, so that fitting and
    // drawing use the same font.
    const HGDIOBJ old =
        SelectObject(item.hDC, HFONT(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    RECT box = item.rcItem;
    // Values longer than the line themselves still end in an ellipsis.
    const std::wstring text = FittedLine(item.hDC, box.right - box.left, savedLine_);
    // DT_NOPREFIX draws an ampersand as it stands instead of underlining the next character.
    DrawTextW(item.hDC, text.c_str(), int(text.size()), &box,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(item.hDC, old);
}

void CalibrationWindow::placeWindow()
{
    const DWORD style = DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    // The layout gives the client area; this adds border and caption around it. The left and top
    // edges can then be negative, hence the subtractions: edges at -8 and 808 make a width of 816.
    const RECT frame = ProcessDpi().windowRect(
        {0, 0, scale_.px(layout::Window.width), scale_.px(layout::Window.height)}, style, exStyle,
        scale_.dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The primary screen starts at (0, 0), but the virtual screen's corner can be negative: a
    // 1920-pixel monitor to the left puts it at x = -1920.
    const LayoutPoint place = InitialWindowPlace(
        {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
        {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)},
        {width, height});
    SetWindowPos(hwnd_, nullptr, place.x, place.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Prepares the DC and returns the background brush as the LRESULT that WM_CTLCOLOR messages
// expect. The brush belongs to the system, so callers must not delete it.
LRESULT CalibrationWindow::colourOf(HDC dc, HWND item)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColour(GetDlgCtrlID(item)));
    return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
}

// True means the message is used up and the caller should not process it further; false leaves it
// to the dialog keys.
bool CalibrationWindow::preTranslate(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP)
        return false;
    // GA_ROOT follows parents, not owners, so a message box owned by this window is its own root
    // and keeps its keys.
    HWND focus = GetFocus();
    if (!focus || GetAncestor(focus, GA_ROOT) != hwnd_)
        return false;
    wchar_t name[16] = {};
    GetClassNameW(focus, name, int(std::size(name)));
    const bool inField = lstrcmpiW(name, L"EDIT") == 0;
    // Enter goes to the focused button or field itself, not to a default button.
    if (msg.wParam == VK_RETURN && (inField || IsButton(focus))) {
        // Both key down and key up come this way, since a button pressed with Enter acts on the
        // release.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return true;
    }
    // From here on key releases are left alone; otherwise one stroke would act twice.
    if (msg.message != WM_KEYDOWN)
        return false;
    // GetKeyState() is negative while a key is down. Alt must be up, because AltGr arrives as
    // Ctrl+Alt. This stands before the field test below, so Ctrl+R works inside a text field too.
    if (msg.wParam == 'R' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
        apply(session_.useSavedValues());
        return true;
    }
    // The arrows move the center wherever the focus is, except in a text field.
    if (!inField && msg.wParam >= VK_LEFT && msg.wParam <= VK_DOWN) {
        // Must keep the order of the key codes, which run left, up, right, down from 0x25 to 0x28:
        // VK_RIGHT is 0x27, so index 2 gives Arrow::Right.
        static constexpr Arrow arrows[] = {Arrow::Left, Arrow::Up, Arrow::Right, Arrow::Down};
        // With Alt held the key comes as WM_SYSKEYDOWN; the Windows key is the system's.
        const KeyModifiers held{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                                GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
                                    GetKeyState(VK_RWIN) < 0};
        // The session may decline the key by returning no view; it then falls through to the
        // dialog keys.
        if (std::optional<SessionView> view =
                session_.arrowKey(arrows[msg.wParam - VK_LEFT], held)) {
            apply(std::move(*view));
            return true;
        }
    }
    return false;
}

} // namespace quenz::win32

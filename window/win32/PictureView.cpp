/*
 * Shows the picture in a child window and draws the marks over it, reporting pointer moves and
 * double clicks through callbacks. The setters store state and invalidate; WM_PAINT later draws
 * all of it into a memory bitmap and copies that to the screen at once. Rectangles come in layout
 * units of the parent window and turn into device pixels of the view only while painting. A scale
 * and font have to be set before the view has its proper place and caption font.
 */
#include "window/win32/PictureView.h"

#include "window/FrameShape.h"
#include "window/win32/OwnControl.h"
#include "window/win32/StartupTrace.h"

#include <cmath>
#include <windowsx.h>

namespace quenz::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuenzPictureView";
constexpr int kSavedArm = 6; // layout units from the cross's middle to an arm's end

// Recolours the stock DC brush, so there is no brush to create or delete for each band.
void Fill(HDC dc, RECT r, COLORREF colour)
{
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

} // namespace

// The place is only remembered here; setScale moves the window to it. The loupe comes last because
// it needs the window's handle.
PictureView::PictureView(HWND parent, int id, LayoutRect place) : place_(place)
{
    // No WS_CLIPSIBLINGS: the view paints under the frame handle lying above
    // it.
    hwnd_ = CreateOwnControl(kClassName, IDC_ARROW, CS_DBLCLKS, L"图片",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, parent, id, this,
                             &PictureView::Proc);
    loupe_ = std::make_unique<Loupe>(hwnd_);
}

// Runs before the members are destroyed, so the loupe and callbacks still exist while the window
// is released.
PictureView::~PictureView()
{
    ReleaseOwnControl(hwnd_);
}

// The font is borrowed: the view never deletes it, so it must outlive its use in painting the
// caption.
void PictureView::setScale(Scale scale, HFONT font)
{
    scale_ = scale;
    font_ = font;
    loupe_->setScale(scale);
    const RECT r = scale_.rect(place_);
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A new font alone leaves the window's size unchanged, so the repaint is asked for explicitly.
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PictureView::setCallbacks(PointerMoved moved, DoubleClicked doubleClicked)
{
    moved_ = std::move(moved);
    doubleClicked_ = std::move(doubleClicked);
}

void PictureView::setPicture(std::shared_ptr<const Picture> picture)
{
    picture_ = std::move(picture);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// In layout units, and from the file's own size rather than the pixels held, so a picture reduced
// while decoding is drawn just as large. Without a picture it is a default LayoutSize.
LayoutSize PictureView::drawnSize() const
{
    return picture_ ? DrawnPictureSize(picture_->fullSize, place_.size()) : LayoutSize{};
}

void PictureView::placeCaption(LayoutRect handle, bool shown)
{
    // Repeated calls with the same values cost no repaint; showFrame does likewise.
    if (handle == caption_ && shown == captionShown_)
        return;
    caption_ = handle;
    captionShown_ = shown;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PictureView::showFrame(LayoutRect frame, bool shown, bool focused)
{
    if (frame == frame_ && shown == shown_ && focused == focused_)
        return;
    frame_ = frame;
    shown_ = shown;
    focused_ = focused;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PictureView::showSaved(std::optional<CenterPoint> saved, CenterBounds bounds)
{
    // A center outside the bounds is dropped here, so paintSaved needs only to ask whether there
    // is one.
    saved_ = saved && CenterInPicture(*saved, bounds) ? saved : std::nullopt;
    savedBounds_ = bounds;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PictureView::repaintNow()
{
    InvalidateRect(hwnd_, nullptr, FALSE);
    // InvalidateRect only marks the view; UpdateWindow sends WM_PAINT past the message queue, so
    // the painting is done on return.
    UpdateWindow(hwnd_);
}

// Edges are scaled, not widths, so rectangles that touch in layout units touch in pixels too. At
// 120 dpi, units 1 to 2 become pixels 1 to 3 (2.5 rounds up), and a neighbour starting at 2 starts
// at pixel 3.
RECT PictureView::inView(LayoutRect windowRect) const
{
    return scale_.rect(windowRect.movedTo(windowRect.topLeft() - place_.topLeft()));
}

// Rounds down to the unit holding the pixel: at 120 dpi, pixel 4 is 3.2 units and gives 3, to
// which the view's own corner is added.
LayoutPoint PictureView::pointerAt(LPARAM lParam) const
{
    return {place_.left + int(std::floor(scale_.units(GET_X_LPARAM(lParam)))),
            place_.top + int(std::floor(scale_.units(GET_Y_LPARAM(lParam))))};
}

LRESULT CALLBACK PictureView::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that come while no view is tied to the window get the default handling.
    auto* view = OwnerOf<PictureView>(hwnd);
    return view ? view->handle(message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT PictureView::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole, double-buffered
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client;
        GetClientRect(hwnd_, &client);
        HDC memory = CreateCompatibleDC(dc);
        // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
        // with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        paint(memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the DC before it can be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(hwnd_, &ps);
        NoteFirstPaint();
        return 0;
    }
    case WM_MOUSEMOVE:
        // Windows reports leaving once per request, so WM_MOUSELEAVE clears the flag and the next
        // move asks again. A failed request leaves it false and is retried likewise.
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
            tracking_ = TrackMouseEvent(&track);
        }
        if (moved_)
            moved_(pointerAt(lParam));
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (moved_)
            moved_(std::nullopt);
        return 0;
    case WM_TIMER:
        if (!loupe_->timerFired(wParam))
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (doubleClicked_)
            doubleClicked_(pointerAt(lParam));
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// Later layers cover earlier ones: picture, cross, caption, frame, and the loupe on top.
void PictureView::paint(HDC dc)
{
    RECT client;
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (picture_ && !picture_->empty()) {
        const LayoutSize drawn = drawnSize();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture_->width;
        info.bmiHeader.biHeight = -picture_->height; // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // HALFTONE averages pixels when shrinking; GDI wants the brush origin set again after
        // choosing it.
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, 0, 0, scale_.px(drawn.width), scale_.px(drawn.height), 0, 0,
                      picture_->width, picture_->height, picture_->pixels.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    paintSaved(dc);
    if (captionShown_)
        paintCaption(dc);
    if (shown_)
        paintFrame(dc);
    loupe_->paint(dc);
}

void PictureView::paintCaption(HDC dc)
{
    // On one line at the handle's top-left corner, cut at its edges.
    RECT handle = inView(caption_);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0xFF));
    DrawTextW(dc, L"按住移动", -1, &handle, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

void PictureView::paintSaved(HDC dc)
{
    if (!saved_)
        return;
    // Two picture pixels to a layout unit: an odd pixel lies half a unit on.
    const double mx = (saved_->x / 2.0) * scale_.dpi / USER_DEFAULT_SCREEN_DPI;
    const double my = (saved_->y / 2.0) * scale_.dpi / USER_DEFAULT_SCREEN_DPI;
    // Rounded down only after scaling, which keeps the half unit where the screen can show it: x
    // 101 is 50.5 units, so pixel 50 at 96 dpi but 101 at 192 dpi.
    const int x = int(std::floor(mx));
    const int y = int(std::floor(my));
    const int arm = scale_.px(kSavedArm);
    // Green on a dark rim, so the cross shows on any picture, green ones too.
    const struct {
        COLORREF colour;
        int width;
        DWORD cap;
    } pens[] = {{RGB(0, 0, 0), 4, PS_ENDCAP_SQUARE}, {RGB(0, 0xFF, 0), 2, PS_ENDCAP_FLAT}};
    // Black goes first and green over it, leaving a rim one unit wide on each side. The square
    // caps carry the black two units past the arm's end, where the flat green stops, so the ends
    // are rimmed too.
    for (const auto& p : pens) {
        LOGBRUSH brush{BS_SOLID, p.colour, 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | p.cap, DWORD(scale_.px(p.width)), &brush,
                                0, nullptr);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x - arm, y, nullptr);
        LineTo(dc, x + arm, y);
        MoveToEx(dc, x, y - arm, nullptr);
        LineTo(dc, x, y + arm);
        // A pen still selected cannot be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void PictureView::paintFrame(HDC dc)
{
    // The outline's and the square's 2-unit pens, as filled bands.
    const auto band = [&](LayoutRect path) {
        // Half the pen lies on each side of the path. The top and bottom bands take the full outer
        // width and the side bands only the inner height, so the corners are filled once. The + 1
        // steps past bottom() and right(), which count here as the last unit inside.
        const LayoutRect o = path.grown(FramePenWidth / 2);
        const LayoutRect i = path.grown(-FramePenWidth / 2);
        const COLORREF red = RGB(0xFF, 0, 0);
        Fill(dc, inView({o.left, o.top, o.width, i.top - o.top}), red);
        Fill(dc, inView({o.left, i.bottom() + 1, o.width, o.bottom() - i.bottom()}), red);
        Fill(dc, inView({o.left, i.top, i.left - o.left, i.height}), red);
        Fill(dc, inView({i.right() + 1, i.top, o.right() - i.right(), i.height}), red);
    };
    band(FrameOutline(frame_));
    band(FrameSquare(frame_));
    if (focused_) {
        RECT ring = inView(FocusRing(frame_).grown(0));
        // DrawFocusRect leaves out the rectangle's right and bottom edges, so one device pixel is
        // added after scaling. It draws by XOR, which cannot wipe out an earlier ring here, as
        // each paint starts from a fresh background.
        ring.right += 1;
        ring.bottom += 1;
        // paintCaption may have left blue as the text colour of this DC.
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
        DrawFocusRect(dc, &ring);
    }
}

} // namespace quenz::win32

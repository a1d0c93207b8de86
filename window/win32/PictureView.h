#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "window/Geometry.h"
#include "window/win32/Loupe.h"
#include "window/win32/Units.h"

#include <functional>
#include <memory>
#include <optional>
#include <windows.h>

namespace quenz::win32 {

// The picture view and everything drawn over it: the picture from the view's
// top-left corner, the green cross of the saved center, the red frame with
// its square, the handle's caption, the focus ring and the loupe, all clipped
// to the view. The handle itself (FrameHandle) only takes the mouse and the focus.
class PictureView {
public:
    // Pointer positions in layout units of the window; nothing when it left.
    using PointerMoved = std::function<void(std::optional<LayoutPoint>)>;
    using DoubleClicked = std::function<void(LayoutPoint)>;

    PictureView(HWND parent, int id, LayoutRect place);
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;
    ~PictureView();

    HWND hwnd() const { return hwnd_; }
    void setScale(Scale scale, HFONT font);
    void setCallbacks(PointerMoved moved, DoubleClicked doubleClicked);

    // The view shares the picture; the earlier one is released.
    void setPicture(std::shared_ptr<const Picture> picture);
    LayoutSize drawnSize() const;
    Loupe& loupe() { return *loupe_; }

    // What is drawn over the picture, in layout units of the window: the
    // handle's caption follows the handle at once; the red frame is drawn
    // where it was last shown.
    void placeCaption(LayoutRect handle, bool shown);
    void showFrame(LayoutRect frame, bool shown, bool focused);
    void showSaved(std::optional<CenterPoint> saved, CenterBounds bounds);
    LayoutRect frame() const { return frame_; }

    // Paints the view now, so that nothing stale stays on screen.
    void repaintNow();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc);
    void paintCaption(HDC dc);
    void paintFrame(HDC dc);
    void paintSaved(HDC dc);
    RECT inView(LayoutRect windowRect) const;
    LayoutPoint pointerAt(LPARAM lParam) const;

    HWND hwnd_ = nullptr;
    LayoutRect place_;
    Scale scale_;
    HFONT font_ = nullptr;
    std::shared_ptr<const Picture> picture_;
    LayoutRect frame_;
    LayoutRect caption_;
    bool captionShown_ = false;
    bool shown_ = false;
    bool focused_ = false;
    bool tracking_ = false;
    std::unique_ptr<Loupe> loupe_;
    std::optional<CenterPoint> saved_;
    CenterBounds savedBounds_;
    PointerMoved moved_;
    DoubleClicked doubleClicked_;
};

} // namespace quenz::win32

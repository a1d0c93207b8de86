#pragma once

#include "calibration/CenterPoint.h"
#include "pictures/Picture.h"
#include "platform/MessageSink.h"
#include "window/CenterState.h"
#include "window/LineNotes.h"
#include "window/win32/ControlTable.h"
#include "window/win32/FrameHandle.h"
#include "window/win32/MessageBoxSink.h"
#include "window/win32/PictureView.h"
#include "window/win32/Units.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <windows.h>

namespace quenz::win32 {

// Decodes the picture file the user chose, no larger than it needs to cover
// cover device pixels, or throws PlatformError with the text the error
// report shows.
using PictureLoader = std::function<Picture(const std::filesystem::path& file, LayoutSize cover)>;

// The calibration window. It turns events into calls on the center's state
// (window/CenterState.h) and the calibration rules, and shows what they
// return in its controls.
class CalibrationWindow {
public:
    CalibrationWindow(Picture sample, PictureLoader loader, std::filesystem::path configPath);
    CalibrationWindow(const CalibrationWindow&) = delete;
    CalibrationWindow& operator=(const CalibrationWindow&) = delete;
    ~CalibrationWindow();

    HWND hwnd() const { return hwnd_; }
    void show();
    // Keys the window takes before the dialog keys do: arrows, Enter on a
    // button or a field, Ctrl+R. True when msg was handled.
    bool preTranslate(const MSG& msg);

private:
    static constexpr UINT_PTR kHeldRedrawTimer = 1;  // every 50 ms while the handle is held
    static constexpr UINT_PTR kFirstDrawTimer = 2;   // once, 100 ms after creation
    static constexpr UINT_PTR kSavedValuesTimer = 3; // the file's changes, within a second
    static constexpr UINT kUseSavedValuesCommand = 1;
    static constexpr UINT kRecoverSaveMessage = WM_APP + 1; // posted once the window shows

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // Building (CalibrationWindowControls.cpp).
    void createControls();
    void layOut();
    void placeWindow();
    // The saved-values line and the readout, sized for the picture's widest
    // readout text.
    void placeBottomEdge();
    void drawReadout(const DRAWITEMSTRUCT& item);
    HWND control(int id) const { return GetDlgItem(hwnd_, id); }
    LRESULT colourOf(HDC dc, HWND control);

    // The handlers.
    void command(int id);
    void drawFrame();
    void restoreFrame();
    void placeHandle();
    void showMovedCenter();
    void showLoupe(CenterPoint center);
    void showReadout();
    void showSavedValues();
    void loadPicture();
    void saveCenter();
    void restoreCenter();
    void restoreThreshold();
    void saveThreshold();
    void centerTyped();
    void useSavedValues();
    void nudge(CenterStep step);
    void handlePressed(UINT button, LayoutPoint at);
    void handleDragged(LayoutPoint at);
    void handleReleased();
    void pointerMoved(std::optional<LayoutPoint> at);
    void doubleClicked(LayoutPoint at);
    void pictureChanged();
    void watchSavedValues();
    // Rolls back a save that was killed before it finished, and when there
    // was one tells the user once, in a box and on the saved-values line.
    void recoverInterruptedSave();
    // Runs a handler so that a platform error ends up in the error report.
    bool guarded(const std::function<void()>& handler);

    HWND hwnd_ = nullptr;
    HWND savedValuesTip_ = nullptr; // the saved-values line's tooltip
    Scale scale_;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    CenterState state_;
    std::unique_ptr<PictureView> view_;
    std::unique_ptr<FrameHandle> handle_;
    bool handleShown_ = true;
    bool handleFocused_ = false;
    bool held_ = false; // the redraw timer runs
    HWND lastFocus_ = nullptr;
    LayoutPoint grip_;                   // layout units inside the frame
    std::optional<LayoutPoint> pointer_; // over the picture, layout units of the window
    char32_t decimalSymbol_ = U'.';
    std::string localeName_; // where decimalSymbol_ came from, to name it
    Picture pendingSample_;
    PictureLoader loader_;
    std::filesystem::path configPath_;
    std::unique_ptr<MessageBoxSink> messages_;
    std::unique_ptr<MessageBoxSink> errors_;
    FILETIME savedStamp_{};
    ULONGLONG savedSize_ = ~0ULL;
    bool savedExists_ = false;
    LineNotes lineNotes_;
};

} // namespace quenz::win32

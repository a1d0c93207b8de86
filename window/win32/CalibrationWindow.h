#pragma once

#include "pictures/Picture.h"
#include "pictures/win32/RegionRead.h"
#include "window/CalibrationSession.h"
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

// The text colour the model's table gives the control with this id.
COLORREF TextColour(int id);

// The calibration window. It turns events into the session's verbs
// (window/CalibrationSession.h) and shows the view each returns in its
// controls.
class CalibrationWindow {
public:
    CalibrationWindow(Picture sample, PictureFileDecoder loader, std::filesystem::path configPath);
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
    static constexpr UINT kRegionReadMessage = WM_APP + 2;  // wParam: the read's number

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
    void drawSavedValues(const DRAWITEMSTRUCT& item);
    HWND control(int id) const { return GetDlgItem(hwnd_, id); }
    LRESULT colourOf(HDC dc, HWND control);

    // The handlers.
    void command(int id);
    // Shows what a verb returned, then its messages in order.
    void apply(SessionView view);
    void placeHandle(HandleView handle);
    void showSavedValues(const SavedValuesView& line);
    void placeBottomEdge(const std::vector<std::string>& readoutTexts);
    void loadPicture();
    void pointerMoved(std::optional<LayoutPoint> at);
    void watchSavedValues();
    void readRegion(const RegionRequest& request);
    void regionRead(WPARAM number);

    HWND hwnd_ = nullptr;
    HWND savedValuesTip_ = nullptr; // the saved-values line's tooltip
    Scale scale_;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    CalibrationSession session_;
    std::unique_ptr<PictureView> view_;
    std::unique_ptr<FrameHandle> handle_;
    HandleView handleView_;
    HWND lastFocus_ = nullptr;
    PictureFileDecoder loader_;
    std::unique_ptr<MessageBoxSink> messages_;
    std::unique_ptr<MessageBoxSink> errors_;
    FILETIME savedStamp_{};
    ULONGLONG savedSize_ = ~0ULL;
    bool savedExists_ = false;
    std::vector<std::string> readoutTexts_; // what the readout was last sized for
    SavedValuesView savedLine_;             // what the saved-values line shows
    std::unique_ptr<RegionRead> region_;    // the one being read, if any
    std::uint64_t regionNumber_ = 0;
    bool loading_ = false;              // inside the session's load
    std::optional<WPARAM> regionEnded_; // a read that ended meanwhile
    int sampleChannels_ = 0;            // the picture's, for its regions
};

} // namespace quenz::win32

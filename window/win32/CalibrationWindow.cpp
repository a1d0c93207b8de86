/*
 * Connects the window to the calibration session: an event calls a session verb, and apply() shows
 * the view that the verb returns. Apply can start a background region read, whose end comes back
 * as a posted message and leads to another verb. Message boxes and the file dialog run their own
 * message loops, so timers and posted messages can re-enter these methods halfway. That is why
 * state is recorded, or a flag set, before such a call.
 */
#include "window/win32/CalibrationWindow.h"

#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/SystemFunction.h"
#include "window/FrameShape.h"
#include "window/Layout.h"
#include "window/win32/Dpi.h"

#include <commctrl.h>
#include <commdlg.h>
#include <utility>

namespace quenz::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuenzCalibrationWindow";

} // namespace

CalibrationWindow::CalibrationWindow(Picture sample, PictureFileDecoder loader,
                                     std::filesystem::path configPath)
    : session_(std::make_shared<const Picture>(std::move(sample)), std::move(configPath),
               ReadDecimalSymbol(), ReadLocaleName()),
      loader_(std::move(loader))
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CalibrationWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    // A dialog border: fixed size, a close box, no minimise or maximise box
    // and no icon of its own in the title bar.
    hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kClassName,
                            L"QUENZ校准工具", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    // The sinks need the window as owner and must exist before the first apply(), which shows its
    // messages through them.
    const std::wstring title = ApplicationTitle();
    messages_ = std::make_unique<MessageBoxSink>(hwnd_, title);
    errors_ = std::make_unique<MessageBoxSink>(hwnd_, title, MB_ICONERROR);
    // With FALSE this is the window's own copy of the system menu, so deleting items leaves other
    // windows' menus alone.
    if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
        for (UINT item : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
            DeleteMenu(menu, item, MF_BYCOMMAND);
    }
    // The scale comes first, because layOut() and placeWindow() turn layout units into pixels with
    // it. The controls must then exist before session_.start() is applied, since its view is
    // written into them.
    scale_.dpi = ProcessDpi().windowDpi(hwnd_);
    createControls();
    layOut();
    placeWindow();
    apply(session_.start());
    SetTimer(hwnd_, kFirstDrawTimer, 100, nullptr);
    SetTimer(hwnd_, kSavedValuesTimer, 1000, nullptr);
}

CalibrationWindow::~CalibrationWindow()
{
    // The read goes before the window, as its end callback posts to hwnd_. The fonts go last,
    // because the controls use them until they are destroyed.
    region_.reset();
    // The handle may already be dead, for instance when the window was destroyed by being closed.
    if (IsWindow(hwnd_))
        DestroyWindow(hwnd_);
    if (font_)
        DeleteObject(font_);
    if (boldFont_)
        DeleteObject(boldFont_);
}

void CalibrationWindow::show()
{
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    // Once the window shows, so that its box has an owner on screen.
    PostMessageW(hwnd_, kRecoverSaveMessage, 0, 0);
}

void CalibrationWindow::placeHandle(HandleView handle)
{
    // Kept so that layOut() can place the handle again at another scale.
    handleView_ = handle;
    handle_->place(HandleArea(handle.frame, layout::PictureView), handle.shown, scale_);
    view_->placeCaption(handle.frame, handle.shown);
}

void CalibrationWindow::apply(SessionView view)
{
    // Dropping the old read comes before regionWanted below, so one view can cancel a read and
    // start the next without losing the new one.
    if (view.cancelRegion)
        region_.reset();
    if (view.newPicture) {
        // Taken before the move on the next line empties the pointer. Later region reads are given
        // this count; finer pixels of the same picture leave it as it is.
        sampleChannels_ = view.newPicture->sampleChannels;
        view_->setPicture(std::move(view.newPicture));
    }
    if (view.finerPixels)
        view_->setPicture(std::move(view.finerPixels));
    if (view.readoutTexts)
        placeBottomEdge(*view.readoutTexts);
    if (view.handle)
        placeHandle(*view.handle);
    if (view.hideLoupe)
        view_->loupe().hide();
    if (view.loupe) {
        // The session gives the place in the window's layout units, the loupe wants it from the
        // view's corner: with that corner at (10, 20), a loupe at (110, 70) goes to (100, 50).
        const LayoutPoint at = view.loupe->at - layout::PictureView.topLeft();
        view_->loupe().show(std::move(view.loupe->image), at); // painted with the frame
    }
    view_->loupe().setLinger(view.linger);
    // Three cases: no value leaves the timer as it is, true starts it, false stops it.
    if (view.heldRedraw) {
        if (*view.heldRedraw)
            SetTimer(hwnd_, kHeldRedrawTimer, 50, nullptr);
        else
            KillTimer(hwnd_, kHeldRedrawTimer);
    }
    // Without a new place the frame stays where it is and just its focus look may change; the
    // second argument tells the view which case it is.
    if (view.frame)
        view_->showFrame(view.frame->at.value_or(view_->frame()), view.frame->at.has_value(),
                         view.frame->focused);
    // One repaint after handle, loupe and frame are all set, so they change on screen together.
    if (view.handle || view.frame || view.loupe || view.hideLoupe)
        view_->repaintNow();
    for (const auto& [role, text] : view.fields)
        SetWindowTextOf(control(controls::Of(role).id), text);
    if (view.readout)
        SetWindowTextOf(control(kPointerReadoutId), *view.readout);
    if (view.savedValues)
        showSavedValues(*view.savedValues);
    if (view.regionWanted)
        readRegion(*view.regionWanted);
    // A box that fails is reported as any platform error is.
    for (const SessionMessage& message : view.messages)
        RunReported(*errors_,
                    [&] { (message.error ? *errors_ : *messages_).showMessage(message.text); });
    // Applied once the boxes above have returned, so what it shows cannot appear behind a message
    // still being read.
    if (view.afterMessages)
        apply(std::move(*view.afterMessages));
}

void CalibrationWindow::showSavedValues(const SavedValuesView& line)
{
    // The whole text is the control's, for screen readers; it draws what fits.
    savedLine_ = line;
    SetWindowTextOf(control(kSavedValuesLineId), line.text);
    // drawSavedValues() paints from savedLine_ and not from the control's text, so the repaint is
    // asked for here.
    InvalidateRect(control(kSavedValuesLineId), nullptr, TRUE);
    const std::wstring hint = Wide(line.hint);
    // hwnd and uId together name the tool and must match those given to TTM_ADDTOOLW in
    // createControls().
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(kSavedValuesLineId));
    tool.lpszText = const_cast<wchar_t*>(hint.c_str());
    SendMessageW(savedValuesTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    view_->showSaved(line.marker, line.bounds);
}

void CalibrationWindow::watchSavedValues()
{
    // The file's stamp and size, read without opening it: a change re-reads it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists =
        GetFileAttributesExW(SystemName(FullPathName(session_.configPath())).c_str(),
                             GetFileExInfoStandard, &data) != 0;
    // The two halves make one 64-bit size: high 1 and low 5 give 4294967301. For a missing file
    // data keeps its zeros, so size and stamp are 0.
    const ULONGLONG size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // savedSize_ starts at the largest value, so the first check differs even when the file is
    // missing, and the session is told once.
    if (exists == savedExists_ && size == savedSize_ &&
        CompareFileTime(&data.ftLastWriteTime, &savedStamp_) == 0)
        return;
    // Recorded before apply(), which may open a box: a timer tick meanwhile would otherwise report
    // the same change again.
    savedExists_ = exists;
    savedSize_ = size;
    savedStamp_ = data.ftLastWriteTime;
    apply(session_.savedFileChanged());
}

void CalibrationWindow::readRegion(const RegionRequest& request)
{
    // Read meanwhile; the window hears of its end by a message, on its own thread.
    regionNumber_ = request.number;
    region_.reset();
    // The callback holds copies of the handle and the number, not this, so it touches no member
    // from the read's thread.
    region_ = std::make_unique<RegionRead>(
        request.file, request.rect, sampleChannels_, [hwnd = hwnd_, number = request.number] {
            PostMessageW(hwnd, kRegionReadMessage, WPARAM(number), 0);
        });
}

// The number is compared as a WPARAM on both sides, since a 32-bit build cuts the 64-bit number
// when it is posted.
void CalibrationWindow::regionRead(WPARAM number)
{
    // A read given up since, or replaced, is not delivered.
    if (!region_ || number != WPARAM(regionNumber_))
        return;
    if (loading_) {
        regionEnded_ = number;
        return;
    }
    // The finished read is let go before apply(), which may start another in region_; a reset
    // afterwards would drop that new one.
    std::optional<FileRegion> region = region_->take();
    region_.reset();
    if (region)
        apply(session_.regionArrived(regionNumber_, std::move(*region)));
    else
        apply(session_.regionFailed(regionNumber_));
}

void CalibrationWindow::loadPicture()
{
    apply(session_.beginLoad());
    std::wstring name(32768, L'\0');
    const std::wstring start = PlainName(ExecutableFolder()).wstring();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = DWORD(name.size());
    dialog.lpstrInitialDir = start.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    static const auto openFileDialog =
        SystemFunction<decltype(&GetOpenFileNameW)>(L"comdlg32.dll", "GetOpenFileNameW");
    const auto choose = [&]() -> std::optional<std::filesystem::path> {
        // Cancelling and a dialog that fails both give no path.
        if (!openFileDialog(&dialog))
            return std::nullopt;
        // Cuts the buffer at its first zero; otherwise the path would carry all 32768 characters.
        name.resize(name.find(L'\0'));
        return std::filesystem::path(name);
    };
    // A region that ends while the load waits is taken once the session's
    // verb is over, never inside it.
    loading_ = true;
    SessionView loaded = session_.loadPicture(
        choose, loader_,
        {scale_.px(layout::PictureView.width), scale_.px(layout::PictureView.height)});
    loading_ = false;
    apply(std::move(loaded));
    // Emptied before delivery, so it is handed on once. If the loaded view cancelled or replaced
    // that read, regionRead() ignores the number.
    if (const std::optional<WPARAM> ended = std::exchange(regionEnded_, std::nullopt))
        regionRead(*ended);
}

void CalibrationWindow::pointerMoved(std::optional<LayoutPoint> at)
{
    if (at)
        apply(session_.pointerAt(std::pair<double, double>(at->x, at->y)));
    else
        apply(session_.pointerAt(std::nullopt));
}

} // namespace quenz::win32

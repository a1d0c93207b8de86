#include "window/win32/CalibrationWindow.h"

#include "calibration/Save.h"
#include "calibration/Threshold.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/SystemFunction.h"
#include "window/ChosenFile.h"
#include "window/FrameShape.h"
#include "window/Layout.h"
#include "window/LoupeImage.h"
#include "window/LoupePlacement.h"
#include "window/Readout.h"
#include "window/SavedValuesText.h"
#include "window/win32/Dpi.h"

#include <commctrl.h>
#include <commdlg.h>

namespace quenz::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuenzCalibrationWindow";

} // namespace

CalibrationWindow::CalibrationWindow(Picture sample, PictureLoader loader,
                                     std::filesystem::path configPath)
    : decimalSymbol_(ReadDecimalSymbol()), localeName_(ReadLocaleName()),
      pendingSample_(std::move(sample)), loader_(std::move(loader)),
      configPath_(std::move(configPath))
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
    const std::wstring title = ApplicationTitle();
    messages_ = std::make_unique<MessageBoxSink>(hwnd_, title);
    errors_ = std::make_unique<MessageBoxSink>(hwnd_, title, MB_ICONERROR);
    if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
        for (UINT item : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
            DeleteMenu(menu, item, MF_BYCOMMAND);
    }
    scale_.dpi = ProcessDpi().windowDpi(hwnd_);
    createControls();
    view_->setPicture(std::move(pendingSample_));
    layOut();
    placeWindow();
    pictureChanged();
    guarded([this] { showSavedValues(); });
    SetTimer(hwnd_, kFirstDrawTimer, 100, nullptr);
    SetTimer(hwnd_, kSavedValuesTimer, 1000, nullptr);
}

CalibrationWindow::~CalibrationWindow()
{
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

bool CalibrationWindow::guarded(const std::function<void()>& handler)
{
    bool finished = false;
    RunReported(*errors_, [&] {
        handler();
        finished = true;
    });
    return finished;
}

void CalibrationWindow::placeHandle()
{
    const LayoutRect frame = state_.frame();
    handle_->place(HandleArea(frame, layout::PictureView), handleShown_, scale_);
    view_->placeCaption(frame, handleShown_);
}

void CalibrationWindow::drawFrame()
{
    handleShown_ = true;
    placeHandle();
    view_->showFrame(state_.frame(), true, handleFocused_);
    view_->repaintNow();
}

void CalibrationWindow::restoreFrame()
{
    state_.restore();
    placeHandle();
    const CenterPoint center = state_.center();
    SetWindowTextOf(control(kCenterFieldId), CenterText(center.x, center.y));
    view_->loupe().hide(); // it showed a center the field no longer holds
    showReadout();
}

void CalibrationWindow::showLoupe(CenterPoint center)
{
    const LayoutRect view = layout::PictureView;
    const LayoutPoint place = LoupePlace(view, state_.pointOf(center), {loupe::Side, loupe::Side});
    view_->loupe().showAround(view_->centerPixels(), center, place - view.topLeft());
}

void CalibrationWindow::showMovedCenter()
{
    const CenterPoint center = state_.center();
    showLoupe(center); // painted with the frame
    drawFrame();
    SetWindowTextOf(control(kCenterFieldId), CenterText(center.x, center.y));
    showReadout();
}

void CalibrationWindow::pictureChanged()
{
    state_.setDrawnSize(view_->drawnSize());
    placeBottomEdge();
    showReadout();
}

void CalibrationWindow::showReadout()
{
    const Picture& picture = view_->picture();
    const CenterBounds bounds = state_.bounds();
    std::optional<CenterPoint> under;
    if (pointer_)
        under = state_.centerUnder(pointer_->x, pointer_->y);
    std::string text;
    if (under) {
        const FilePixel pixel = FilePixelAt(*under, picture.fullSize, bounds);
        text =
            PointerReadoutText(*under, pixel, RgbOf(picture.colourOfFilePixel(pixel.x, pixel.y)));
    } else {
        text = PictureReadoutText(picture.fullSize,
                                  FilePixelAt(state_.center(), picture.fullSize, bounds));
    }
    HWND readout = control(kPointerReadoutId);
    if (WindowTextOf(readout) != text)
        SetWindowTextOf(readout, text);
}

void CalibrationWindow::showSavedValues()
{
    SavedValues saved = ReadSavedValues(configPath_);
    const std::span<const std::string> notes = lineNotes_.standingBy(saved);
    saved.interrupted = lineNotes_.interruptedSave();
    // The control ends a text too long for it with an ellipsis.
    SetWindowTextOf(control(kSavedValuesLineId), SavedValuesText(saved, notes));
    const std::wstring hint =
        Wide(SavedValuesHint(saved, ShownPath(FullPathName(configPath_)), "Ctrl+R", notes));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(kSavedValuesLineId));
    tool.lpszText = const_cast<wchar_t*>(hint.c_str());
    SendMessageW(savedValuesTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    std::optional<CenterPoint> center; // none for a killed save's half
    if (saved.x0 && saved.y0 && saved.interrupted.empty())
        center = ParseCenterText(*saved.x0 + ',' + *saved.y0);
    view_->showSaved(center, state_.bounds());
}

void CalibrationWindow::watchSavedValues()
{
    // The file's stamp and size, read without opening it: a change re-reads it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(SystemName(FullPathName(configPath_)).c_str(),
                                             GetFileExInfoStandard, &data) != 0;
    const ULONGLONG size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (exists == savedExists_ && size == savedSize_ &&
        CompareFileTime(&data.ftLastWriteTime, &savedStamp_) == 0)
        return;
    savedExists_ = exists;
    savedSize_ = size;
    savedStamp_ = data.ftLastWriteTime;
    guarded([this] { showSavedValues(); });
}

void CalibrationWindow::loadPicture()
{
    handleShown_ = false;
    placeHandle();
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
    if (openFileDialog(&dialog)) {
        name.resize(name.find(L'\0'));
        const std::filesystem::path chosen = ChosenFileName(std::filesystem::path(name));
        if (!chosen.empty()) {
            // Decoded no larger than the loupe needs: the view's size twice
            // over, 800x600 units, at this display's scale.
            const LayoutSize cover{2 * scale_.px(layout::PictureView.width),
                                   2 * scale_.px(layout::PictureView.height)};
            view_->setPicture(loader_(chosen, cover));
            pictureChanged();
            showSavedValues(); // the cross is shown only on the picture
        }
    }
    handleShown_ = true;
    restoreFrame();
    drawFrame();
}

void CalibrationWindow::recoverInterruptedSave()
{
    guarded([this] {
        std::string undone;
        std::vector<std::string> notices = RecoverInterruptedSave(configPath_, undone);
        const std::string told = lineNotes_.noteRecovery(std::move(notices), std::move(undone));
        if (told.empty())
            return;
        showSavedValues();
        messages_->showMessage(told);
    });
}

void CalibrationWindow::saveCenter()
{
    UpdateReport report;
    const bool saved =
        RunSave(CheckCenterPoint(WindowTextOf(control(kCenterFieldId)), state_.bounds()),
                configPath_, *messages_, report);
    lineNotes_.noteSaveOutcome(saved, report);
}

void CalibrationWindow::restoreCenter()
{
    restoreFrame();
    messages_->showMessage("中心点已恢复默认，需要保存后生效!");
    drawFrame();
}

void CalibrationWindow::restoreThreshold()
{
    RestoreThresholdDefault(
        decimalSymbol_,
        [this](const std::string& text) { SetWindowTextOf(control(kThresholdFieldId), text); },
        *messages_);
}

void CalibrationWindow::saveThreshold()
{
    // An unparsable text throws, to the error report.
    const SaveCheck check =
        CheckThreshold(WindowTextOf(control(kThresholdFieldId)), decimalSymbol_);
    UpdateReport report;
    const bool saved = RunSave(check, configPath_, *messages_, report);
    if (saved)
        SetWindowTextOf(control(kThresholdFieldId), check.pairs.front().second); // as written
    lineNotes_.noteSaveOutcome(saved, report, check, localeName_);
}

void CalibrationWindow::centerTyped()
{
    const std::optional<CenterPoint> typed = ParseCenterText(WindowTextOf(control(kCenterFieldId)));
    if (typed && state_.place(*typed)) {
        showLoupe(*typed); // the pixel typed, odd or not
        drawFrame();
        showReadout();
    }
}

void CalibrationWindow::useSavedValues()
{
    const SavedValues saved = ReadSavedValues(configPath_);
    if (saved.x0 && saved.y0) {
        SetWindowTextOf(control(kCenterFieldId), *saved.x0 + ',' + *saved.y0);
        centerTyped();
    }
    if (saved.aivalue)
        SetWindowTextOf(control(kThresholdFieldId), *saved.aivalue);
}

void CalibrationWindow::nudge(CenterStep step)
{
    state_.nudge(step);
    showMovedCenter();
}

void CalibrationWindow::handlePressed(UINT, LayoutPoint at)
{
    grip_ = at - state_.frame().topLeft();
    view_->loupe().setPointerHeld(true); // up while the button is held, even at rest
    // Switching it on again must not restart its period.
    if (!held_)
        SetTimer(hwnd_, kHeldRedrawTimer, 50, nullptr);
    held_ = true;
}

void CalibrationWindow::handleDragged(LayoutPoint at)
{
    pointer_ = at;
    state_.dragFrameTo(at - grip_);
    showMovedCenter();
}

void CalibrationWindow::handleReleased()
{
    // From the state: a click without a move leaves a typed center as it is.
    const CenterPoint center = state_.center();
    SetWindowTextOf(control(kCenterFieldId), CenterText(center.x, center.y));
    view_->loupe().setPointerHeld(false);
    KillTimer(hwnd_, kHeldRedrawTimer);
    held_ = false;
    drawFrame();
}

void CalibrationWindow::pointerMoved(std::optional<LayoutPoint> at)
{
    pointer_ = at;
    showReadout();
}

void CalibrationWindow::doubleClicked(LayoutPoint at)
{
    if (!state_.centerUnder(at.x, at.y))
        return;
    guarded([&] {
        state_.moveFrameMiddleTo(at);
        showMovedCenter();
    });
}

} // namespace quenz::win32

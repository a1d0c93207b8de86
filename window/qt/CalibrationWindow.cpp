#include "window/qt/CalibrationWindow.h"

#include "calibration/Save.h"
#include "calibration/Threshold.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "pictures/PictureProcess.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/gui/ApplicationTitle.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/QtText.h"
#include "window/ChosenFile.h"
#include "window/LoupePlacement.h"
#include "window/Readout.h"
#include "window/WindowPlacement.h"
#include "window/qt/Accessibility.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/FrameOverlay.h"
#include "window/qt/Loupe.h"
#include "window/qt/OpenFileDialog.h"
#include "window/qt/PictureView.h"
#include "window/qt/SavedMarker.h"
#include "window/qt/SavedValuesLine.h"
#include "window/qt/SavedValuesWatcher.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace quenz {

CalibrationWindow::CalibrationWindow(Picture sample, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      decimalSymbol_(ReadDecimalSymbol()), localeName_(ReadLocaleName()),
      openFileDialog_(ShowOpenFileDialog), configFileLocator_(ConfigFilePath)
{
    InstallAccessibleInterfaces(); // before any control is created
    setObjectName(QStringLiteral("calibrationWindow"));
    setWindowTitle(QStringLiteral("QUENZ校准工具"));
    setFixedSize(layout::Window.width, layout::Window.height);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF)); // no visible text uses it
    setPalette(palette);
    setAutoFillBackground(true);

    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    messageBox_ = std::make_unique<MessageBox>(this, title);
    errorReport_ = std::make_unique<MessageBox>(this, title, QMessageBox::Critical);

    createControls(std::move(sample));
    pictureChanged();
    showSavedValues();
    watcher_->watch(QtText(ShownPath(configFilePath())));
    describeHandle();

    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect screen = primary->geometry();
        const QRect desktop = primary->virtualGeometry();
        const LayoutPoint place =
            InitialWindowPlace({screen.left(), screen.top(), screen.width(), screen.height()},
                               {desktop.left(), desktop.top()}, {width(), height()});
        move(place.x, place.y);
    }

    firstDrawTimer_->start();
}

CalibrationWindow::~CalibrationWindow() = default;

QLabel* CalibrationWindow::frameHandle() const
{
    return handle_;
}

QRect CalibrationWindow::frameHome() const
{
    const LayoutRect home = state_.frameHome();
    return {home.left, home.top, home.width, home.height};
}

QRect CalibrationWindow::overlayFrame() const
{
    return overlay_->frame();
}

void CalibrationWindow::setOpenFileDialog(OpenFileDialog dialog)
{
    openFileDialog_ = dialog ? std::move(dialog) : OpenFileDialog(ShowOpenFileDialog);
}

void CalibrationWindow::setMessageSink(MessageSink* sink)
{
    messageSink_ = sink;
}

void CalibrationWindow::setErrorSink(MessageSink* sink)
{
    errorSink_ = sink;
}

void CalibrationWindow::setConfigFileLocator(std::function<std::filesystem::path()> locator)
{
    configFileLocator_ =
        locator ? std::move(locator) : std::function<std::filesystem::path()>(ConfigFilePath);
    lineNotes_.clear(); // they were about the other file
    showSavedValues();
    watcher_->watch(QtText(ShownPath(configFilePath())));
}

void CalibrationWindow::showSavedValues()
{
    const std::filesystem::path path = configFilePath();
    SavedValues saved = ReadSavedValues(path);
    const std::span<const std::string> notes = lineNotes_.standingBy(saved);
    saved.interrupted = lineNotes_.interruptedSave();
    savedLine_->showValues(saved, QtText(ShownPath(path)),
                           useSavedValues_->shortcut().toString(QKeySequence::NativeText), notes);
    std::optional<CenterPoint> center; // none for a killed save's half
    if (saved.x0 && saved.y0 && saved.interrupted.empty())
        center = ParseCenterText(*saved.x0 + ',' + *saved.y0);
    savedMarker_->showAt(center, pictureView_->geometry(), state_.bounds());
}

void CalibrationWindow::recoverInterruptedSave()
{
    guarded([this] {
        std::string undone;
        std::vector<std::string> notices = RecoverInterruptedSave(configFilePath(), undone);
        const std::string told = lineNotes_.noteRecovery(std::move(notices), std::move(undone));
        if (told.empty())
            return;
        showSavedValues();
        messages().showMessage(told);
    });
}

MessageSink& CalibrationWindow::messages()
{
    return messageSink_ ? *messageSink_ : *messageBox_;
}

MessageSink& CalibrationWindow::errors()
{
    return errorSink_ ? *errorSink_ : *errorReport_;
}

std::filesystem::path CalibrationWindow::configFilePath() const
{
    return configFileLocator_();
}

bool CalibrationWindow::guarded(const std::function<void()>& handler)
{
    bool finished = false;
    RunReported(errors(), [&] {
        handler();
        finished = true;
    });
    return finished;
}

void CalibrationWindow::describeHandle()
{
    const CenterPoint center = state_.center();
    handle_->setAccessibleDescription(
        QStringLiteral("中心点%1，方向键移动").arg(QtText(CenterText(center.x, center.y))));
}

void CalibrationWindow::pictureChanged()
{
    const QRect drawn = pictureView_->drawnRect();
    state_.setDrawnSize({drawn.width(), drawn.height()});
    placeBottomEdge();
    showReadout();
}

void CalibrationWindow::drawFrame()
{
    handle_->show();
    overlay_->showFrame(handle_->geometry(), handle_->hasFocus());
    describeHandle(); // a hidden window gets no move events to do it
}

void CalibrationWindow::placeHandle()
{
    const LayoutRect frame = state_.frame();
    handle_->place({frame.left, frame.top, frame.width, frame.height});
}

void CalibrationWindow::restoreFrame()
{
    state_.restore();
    placeHandle();
    const CenterPoint center = state_.center();
    centerField_->setText(QtText(CenterText(center.x, center.y)));
    loupe_->hide(); // it showed a center the field no longer holds
    showReadout();
}

void CalibrationWindow::showLoupe(CenterPoint center)
{
    const LayoutPoint at = state_.pointOf(center);
    const QRect view = pictureView_->geometry();
    const LayoutPoint place = LoupePlace({view.x(), view.y(), view.width(), view.height()}, at,
                                         {loupe_->width(), loupe_->height()});
    loupe_->showAround(pictureView_->centerPixels(), center, QPoint(place.x, place.y));
}

void CalibrationWindow::showMovedCenter()
{
    placeHandle();
    drawFrame();
    const CenterPoint center = state_.center();
    centerField_->setText(QtText(CenterText(center.x, center.y)));
    showLoupe(center);
    showReadout();
}

void CalibrationWindow::showReadout()
{
    const Picture& picture = pictureView_->picture();
    const FileSize file = picture.fullSize;
    const CenterBounds bounds = state_.bounds();
    std::optional<CenterPoint> under;
    if (pointer_)
        under = state_.centerUnder(pointer_->x(), pointer_->y());
    std::string text;
    if (under) {
        const FilePixel pixel = FilePixelAt(*under, file, bounds);
        text =
            PointerReadoutText(*under, pixel, RgbOf(picture.colourOfFilePixel(pixel.x, pixel.y)));
    } else {
        text = PictureReadoutText(file, FilePixelAt(state_.center(), file, bounds));
    }
    if (const QString shown = QtText(text); shown != readout_->text())
        readout_->setText(shown);
}

void CalibrationWindow::dragFrameTo(QPoint topLeft)
{
    state_.dragFrameTo({topLeft.x(), topLeft.y()});
    showMovedCenter();
}

void CalibrationWindow::nudgeCenter(CenterStep step)
{
    state_.nudge(step);
    showMovedCenter();
}

void CalibrationWindow::moveCenterTo(QPointF point)
{
    state_.moveFrameMiddleTo({qFloor(point.x()), qFloor(point.y())});
    showMovedCenter();
}

void CalibrationWindow::loadPicture()
{
    handle_->hide();
    decoderStandby_.start();
    const std::optional<std::filesystem::path> chosen = openFileDialog_(this, ExecutableFolder());
    if (chosen) {
        const std::filesystem::path name = ChosenFileName(*chosen);
        if (!name.empty()) {
            // Decoded no larger than the loupe needs: the view's size twice
            // over, 800x600 units, at this display's scale.
            const QSize cover =
                (QSizeF(pictureView_->size()) * pictureView_->devicePixelRatioF()).toSize();
            pictureView_->setPicture(std::make_shared<const Picture>(
                DecodePictureFileIsolated(name, 2 * cover, decoderStandby_)));
            pictureChanged();
            showSavedValues(); // the cross is shown only on the picture
        }
    }
    handle_->show();
    restoreFrame();
    drawFrame();
}

void CalibrationWindow::showFrame()
{
    drawFrame();
}

void CalibrationWindow::saveCenter()
{
    UpdateReport report;
    const bool saved = RunSave(CheckCenterPoint(Utf8Text(centerField_->text()), state_.bounds()),
                               configFilePath(), messages(), report);
    lineNotes_.noteSaveOutcome(saved, report);
}

void CalibrationWindow::restoreCenter()
{
    restoreFrame();
    messages().showMessage("中心点已恢复默认，需要保存后生效!");
    drawFrame();
}

void CalibrationWindow::restoreThreshold()
{
    RestoreThresholdDefault(
        decimalSymbol_, [this](const std::string& text) { thresholdField_->setText(QtText(text)); },
        messages());
}

void CalibrationWindow::saveThreshold()
{
    // An unparsable text throws, to the error report.
    const SaveCheck check = CheckThreshold(Utf8Text(thresholdField_->text()), decimalSymbol_);
    UpdateReport report;
    const bool saved = RunSave(check, configFilePath(), messages(), report);
    if (saved)
        thresholdField_->setText(QtText(check.pairs.front().second)); // as written
    lineNotes_.noteSaveOutcome(saved, report, check, localeName_);
}

void CalibrationWindow::redrawWhileHeld()
{
    drawFrame();
}

void CalibrationWindow::firstDraw()
{
    drawFrame();
    firstDrawTimer_->stop();
}

void CalibrationWindow::handlePressed(Qt::MouseButton, int x, int y)
{
    dragGrip_ = QPoint(x, y);
    loupe_->setPointerHeld(true); // up while the button is held, even at rest
    // Switching it on again must not restart its period.
    if (!heldRedrawTimer_->isActive())
        heldRedrawTimer_->start();
}

void CalibrationWindow::handleDragged(Qt::MouseButtons buttons, int x, int y)
{
    if (!(buttons & Qt::LeftButton))
        return;
    dragFrameTo(handle_->pos() + QPoint(x, y) - dragGrip_);
}

void CalibrationWindow::handleReleased()
{
    // From the state: a click without a move leaves a typed center as it is.
    const CenterPoint center = state_.center();
    centerField_->setText(QtText(CenterText(center.x, center.y)));
    loupe_->setPointerHeld(false);
    heldRedrawTimer_->stop();
    drawFrame();
}

bool CalibrationWindow::thresholdKeyAllowed(QChar key) const
{
    return IsThresholdKey(CodePointOf(key), decimalSymbol_);
}

void CalibrationWindow::centerTyped()
{
    const std::optional<CenterPoint> typed = ParseCenterText(Utf8Text(centerField_->text()));
    if (typed && state_.place(*typed)) {
        placeHandle();
        drawFrame();
        showLoupe(*typed); // the pixel typed, odd or not
        showReadout();
    }
}

void CalibrationWindow::useSavedValues()
{
    const SavedValues saved = ReadSavedValues(configFilePath());
    if (saved.x0 && saved.y0) {
        centerField_->setText(QtText(*saved.x0 + ',' + *saved.y0));
        centerTyped();
    }
    if (saved.aivalue)
        thresholdField_->setText(QtText(*saved.aivalue));
}

void CalibrationWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange) {
        decimalSymbol_ = ReadDecimalSymbol();
        localeName_ = ReadLocaleName();
        describeThresholdRestore();
    }
    QWidget::changeEvent(event);
}

} // namespace quenz

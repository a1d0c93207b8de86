/*
 * Turns widget events into calls on session_ and shows what they return. Nearly every handler has
 * the form apply(session_.verb()): the session decides, and apply() carries the view's filled
 * parts to the controls and then shows its messages. Two paths are longer. A region read ends
 * later in regionRead(), which reports the outcome to the session under the request's number. A
 * picture load runs the dialog and the decoder as callbacks inside the session's own call, and
 * loading_ holds back region results until that call returns.
 */
#include "window/qt/CalibrationWindow.h"

#include "config/ConfigFile.h"
#include "pictures/PictureProcess.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/gui/QtText.h"
#include "window/WindowPlacement.h"
#include "window/qt/Accessibility.h"
#include "window/qt/ApplicationTitle.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/FrameOverlay.h"
#include "window/qt/Loupe.h"
#include "window/qt/MessageBox.h"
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

namespace quenz {

CalibrationWindow::CalibrationWindow(Picture sample, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      session_(std::make_shared<const Picture>(std::move(sample)), ConfigFilePath(),
               ReadDecimalSymbol(), ReadLocaleName()),
      openFileDialog_(ShowOpenFileDialog)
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
    // Both boxes must exist before the first apply(): the view from start() can carry messages,
    // and messages() and errors() dereference these pointers when no sink is set.
    messageBox_ = std::make_unique<MessageBox>(this, title);
    errorReport_ = std::make_unique<MessageBox>(this, title, QMessageBox::Critical);

    // apply() uses the controls, the loupe, the timers and the watcher's siblings without null
    // checks, so they are built first.
    createControls();
    apply(session_.start());
    watcher_->watch(QtText(ShownPath(session_.configPath())));

    // Without a primary screen the window is not moved, and its place is left to the window
    // system.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect screen = primary->geometry();
        const QRect desktop = primary->virtualGeometry();
        const LayoutPoint place =
            InitialWindowPlace({screen.left(), screen.top(), screen.width(), screen.height()},
                               {desktop.left(), desktop.top()}, {width(), height()});
        move(place.x, place.y);
    }

    // The timer repeats, so firstDraw() stops it on its first tick; the frame is thus first drawn
    // about 100 ms from here, once events are being handled.
    firstDrawTimer_->start();
}

// Members are destroyed before the QWidget base deletes the children, so a late editingFinished
// would reach a session already gone. Only connections received by this window are cut.
CalibrationWindow::~CalibrationWindow()
{
    // A field's focus goes as the children are deleted, after the session.
    for (const auto& [role, control] : controls_)
        disconnect(control, nullptr, this, nullptr);
}

void CalibrationWindow::setDetailSource(std::function<Picture()> source)
{
    session_.setDetailSource(std::move(source));
}

QLabel* CalibrationWindow::frameHandle() const
{
    return handle_;
}

QRect CalibrationWindow::frameHome() const
{
    const LayoutRect home = centerState().frameHome();
    return {home.left, home.top, home.width, home.height};
}

QPoint CalibrationWindow::dragGrip() const
{
    return {session_.grip().x, session_.grip().y};
}

QRect CalibrationWindow::overlayFrame() const
{
    return overlay_->frame();
}

void CalibrationWindow::setOpenFileDialog(OpenFileDialog dialog)
{
    // An empty function brings back the real dialog, so openFileDialog_ can be called without a
    // check.
    openFileDialog_ = dialog ? std::move(dialog) : OpenFileDialog(ShowOpenFileDialog);
}

// The sink is not owned: it must live until another replaces it or the window shows no more
// messages.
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
    // The locator is called once, here, and not kept; an empty one means the default path. The
    // watcher is then pointed at the path the session has taken over.
    apply(session_.useConfigFile(locator ? locator() : ConfigFilePath()));
    watcher_->watch(QtText(ShownPath(session_.configPath())));
}

MessageSink& CalibrationWindow::messages()
{
    return messageSink_ ? *messageSink_ : *messageBox_;
}

MessageSink& CalibrationWindow::errors()
{
    return errorSink_ ? *errorSink_ : *errorReport_;
}

// An unset part leaves its control as it is. The view is taken by value so that pictures and the
// follow-up view can be moved out of it.
void CalibrationWindow::apply(SessionView view)
{
    if (view.handle) {
        const LayoutRect frame = view.handle->frame;
        handle_->place({frame.left, frame.top, frame.width, frame.height});
        handle_->setVisible(view.handle->shown);
    }
    if (view.frame) {
        // A frame without a position is drawn as an empty rectangle.
        const LayoutRect at = view.frame->at.value_or(LayoutRect{});
        overlay_->showFrame({at.left, at.top, at.width, at.height}, view.frame->focused);
    }
    // setText() does not emit editingFinished, so filling a field here does not come back to the
    // session as a confirmed entry.
    for (const auto& [role, text] : view.fields)
        static_cast<QLineEdit*>(controls_.at(role))->setText(QtText(text));
    // Hiding comes before showing, so a view that asks for both ends with the loupe's new content.
    if (view.hideLoupe)
        loupe_->hide();
    if (view.loupe)
        loupe_->showView(*view.loupe);
    loupe_->setLinger(view.linger);
    // Three cases: unset leaves the timer alone, true starts it, false stops it. Starting a
    // running timer begins its 50 ms again.
    if (view.heldRedraw) {
        if (*view.heldRedraw)
            heldRedrawTimer_->start();
        else
            heldRedrawTimer_->stop();
    }
    if (view.newPicture)
        pictureView_->setPicture(std::move(view.newPicture));
    if (view.finerPixels)
        pictureView_->setFinerPixels(std::move(view.finerPixels));
    // The old read is cancelled before a new one starts; the other way round would cancel the read
    // just asked for.
    if (view.cancelRegion)
        regionReader_.cancel();
    // When the read cannot start, this enters apply() again at once, and that view is shown before
    // the remaining parts of this one.
    if (view.regionWanted)
        readRegion(*view.regionWanted);
    // A screen reader tells the picture's own size, in picture pixels.
    if (view.pictureDescription)
        pictureView_->setAccessibleDescription(QtText(*view.pictureDescription));
    if (view.readoutTexts)
        placeBottomEdge(*view.readoutTexts);
    if (view.readout)
        readout_->setText(QtText(*view.readout));
    if (view.savedValues) {
        savedLine_->showLine(*view.savedValues);
        // The marker and the picture view are both children of the window, so geometry() is
        // already in the marker's parent coordinates.
        savedMarker_->showAt(view.savedValues->marker, pictureView_->geometry(),
                             view.savedValues->bounds);
    }
    if (view.handleDescription)
        handle_->setAccessibleDescription(QtText(*view.handleDescription));
    if (view.thresholdRestoreDescription)
        restoreThresholdButton_->setAccessibleDescription(
            QtText(*view.thresholdRestoreDescription));
    // A box that fails is reported as any platform error is.
    for (const SessionMessage& message : view.messages)
        RunReported(errors(),
                    [&] { (message.error ? errors() : messages()).showMessage(message.text); });
    // Shown only after each message call above has returned; it may carry messages of its own,
    // which the nested call shows.
    if (view.afterMessages)
        apply(std::move(*view.afterMessages));
}

void CalibrationWindow::readRegion(const RegionRequest& wanted)
{
    const std::uint64_t request = wanted.number;
    // A refused start gets no callback here, so the session is told of the failure under the same
    // number.
    if (!regionReader_.start(request, wanted.file, wanted.rect, session_.picture()->sampleChannels,
                             [this](std::uint64_t number, std::optional<FileRegion> region) {
                                 regionRead(number, std::move(region));
                             }))
        apply(session_.regionFailed(request));
}

void CalibrationWindow::regionRead(std::uint64_t request, std::optional<FileRegion> region)
{
    // The session is in the middle of the load: it hears of the region
    // after, when a new picture will have made it stale.
    if (loading_) {
        // Only the latest result is kept: emplace() replaces one already held.
        regionDuringLoad_.emplace(request, std::move(region));
        return;
    }
    // An empty region means the read failed.
    apply(region ? session_.regionArrived(request, std::move(*region))
                 : session_.regionFailed(request));
}

void CalibrationWindow::showSavedValues()
{
    apply(session_.savedFileChanged());
}

void CalibrationWindow::recoverInterruptedSave()
{
    apply(session_.recoverInterruptedSave());
}

void CalibrationWindow::drawFrame()
{
    apply(session_.showFrame());
}

void CalibrationWindow::restoreFrame()
{
    SessionView view = session_.restoreCenter();
    view.messages.clear(); // the frame alone, as a new picture restores it
    apply(std::move(view));
}

void CalibrationWindow::dragFrameTo(QPoint topLeft)
{
    apply(session_.dragFrameTo({topLeft.x(), topLeft.y()}));
}

void CalibrationWindow::nudgeCenter(CenterStep step)
{
    apply(session_.nudge(step));
}

void CalibrationWindow::loadPicture()
{
    apply(session_.beginLoad());
    decoderStandby_.start();
    // The size in device pixels: a 400x300 view at a ratio of 1.5 asks for 600x450.
    const QSize viewPixels =
        (QSizeF(pictureView_->size()) * pictureView_->devicePixelRatioF()).toSize();
    loading_ = true;
    SessionView loaded =
        session_.loadPicture([this] { return openFileDialog_(this, ExecutableFolder()); },
                             [this](const std::filesystem::path& name, PixelSize cover) {
                                 return DecodePictureFileIsolated(
                                     name, QSize(cover.width, cover.height), decoderStandby_);
                             },
                             {viewPixels.width(), viewPixels.height()});
    loading_ = false;
    // loading_ must be false by now, or regionRead() would only store the result again. The load's
    // own view is applied last, over whatever the held region brought.
    if (auto held = std::exchange(regionDuringLoad_, std::nullopt))
        regionRead(held->first, std::move(held->second));
    apply(std::move(loaded));
}

void CalibrationWindow::showFrame()
{
    // Goes through pressed() as a click does, unlike drawFrame(), which calls the session's verb
    // directly.
    pressed(controls::Role::ShowFrame);
}

void CalibrationWindow::saveCenter()
{
    pressed(controls::Role::SaveCenter);
}

void CalibrationWindow::restoreCenter()
{
    pressed(controls::Role::RestoreCenter);
}

void CalibrationWindow::restoreThreshold()
{
    pressed(controls::Role::RestoreThreshold);
}

void CalibrationWindow::saveThreshold()
{
    pressed(controls::Role::SaveThreshold);
}

void CalibrationWindow::redrawWhileHeld()
{
    apply(session_.redrawWhileHeld());
}

void CalibrationWindow::firstDraw()
{
    firstDrawTimer_->stop();
    apply(session_.showFrame());
}

void CalibrationWindow::centerTyped()
{
    apply(session_.fieldConfirmed(controls::Role::CenterField, Utf8Text(centerField_->text())));
}

void CalibrationWindow::useSavedValues()
{
    apply(session_.useSavedValues());
}

void CalibrationWindow::changeEvent(QEvent* event)
{
    // Both values are read afresh at the event, and the base class still receives every change
    // event, this one included.
    if (event->type() == QEvent::LocaleChange)
        apply(session_.localeChanged(ReadDecimalSymbol(), ReadLocaleName()));
    QWidget::changeEvent(event);
}

} // namespace quenz

// The window's mouse and focus events over the handle and the picture: the
// drag, the double-click, the readout and the loupe held by the focus.
#include "window/qt/CalibrationWindow.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/FrameOverlay.h"
#include "window/qt/Loupe.h"
#include "window/qt/PictureView.h"

#include <QMouseEvent>

namespace quenz {

bool CalibrationWindow::handleEvent(QEvent* event)
{
    // Qt hands every release to the widget that took the press, whatever the
    // button, so the redraw timer always stops at the release.
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint at = mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
            state_.centerUnder(mouse->scenePosition().x(), mouse->scenePosition().y())) {
            const QPoint before = handle_->pos();
            guarded([&] { moveCenterTo(mouse->scenePosition()); });
            at += before - handle_->pos(); // the grip stays under the pointer
        }
        guarded([&] { handlePressed(mouse->button(), at.x(), at.y()); });
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        pointer_ = mouse->scenePosition();
        if (mouse->buttons() & Qt::LeftButton)
            guarded([&] { handleDragged(mouse->buttons(), at.x(), at.y()); }); // shows it too
        else
            showReadout();
        return true;
    }
    case QEvent::MouseButtonRelease:
        guarded([&] { handleReleased(); });
        return true;
    case QEvent::FocusIn:
        overlay_->showFrame(overlay_->frame(), true); // the focus ring comes
        loupe_->setFocusHeld(true); // once up, it stays while the frame has the keys
        break;
    case QEvent::FocusOut:
        overlay_->showFrame(overlay_->frame(), false);
        loupe_->setFocusHeld(false);
        break;
    case QEvent::Leave:
        pointer_.reset();
        showReadout();
        break;
    default:
        break;
    }
    return false;
}

bool CalibrationWindow::pictureEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        pointer_ = static_cast<QMouseEvent*>(event)->scenePosition();
        showReadout();
        break;
    case QEvent::MouseButtonDblClick:
        if (auto* mouse = static_cast<QMouseEvent*>(event);
            mouse->button() == Qt::LeftButton &&
            state_.centerUnder(mouse->scenePosition().x(), mouse->scenePosition().y())) {
            guarded([&] { moveCenterTo(mouse->scenePosition()); });
            return true;
        }
        break;
    case QEvent::Leave:
        pointer_.reset();
        showReadout();
        break;
    default:
        break;
    }
    return false;
}

bool CalibrationWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_ && handleEvent(event))
        return true;
    if (watched == pictureView_ && pictureEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace quenz

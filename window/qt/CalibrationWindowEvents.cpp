// The window's mouse and focus events over the handle and the picture, as
// the session's verbs.
#include "window/qt/CalibrationWindow.h"
#include "window/qt/FrameHandle.h"
#include "window/qt/PictureView.h"

#include <QMouseEvent>

namespace quenz {

namespace {

std::pair<double, double> ScenePoint(const QMouseEvent& mouse)
{
    return {mouse.scenePosition().x(), mouse.scenePosition().y()};
}

} // namespace

bool CalibrationWindow::handleEvent(QEvent* event)
{
    // Qt hands every release to the widget that took the press, whatever the
    // button, so the redraw while held always stops at the release.
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // In layout units of the window, before a double-click moves the
        // handle: the grip stays under the pointer.
        const QPoint at = handle_->pos() + mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton)
            apply(session_.doubleClick(mouse->scenePosition().x(), mouse->scenePosition().y()));
        apply(session_.press({at.x(), at.y()}));
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = handle_->pos() + mouse->position().toPoint();
        if (mouse->buttons() & Qt::LeftButton)
            apply(session_.drag({at.x(), at.y()}, ScenePoint(*mouse)));
        else
            apply(session_.pointerAt(ScenePoint(*mouse)));
        return true;
    }
    case QEvent::MouseButtonRelease:
        apply(session_.release());
        return true;
    case QEvent::FocusIn:
        apply(session_.frameFocus(true));
        break;
    case QEvent::FocusOut:
        apply(session_.frameFocus(false));
        break;
    case QEvent::Leave:
        apply(session_.pointerAt(std::nullopt));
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
        apply(session_.pointerAt(ScenePoint(*static_cast<QMouseEvent*>(event))));
        break;
    case QEvent::MouseButtonDblClick:
        if (auto* mouse = static_cast<QMouseEvent*>(event);
            mouse->button() == Qt::LeftButton &&
            session_.centerState().centerUnder(mouse->scenePosition().x(),
                                               mouse->scenePosition().y())) {
            apply(session_.doubleClick(mouse->scenePosition().x(), mouse->scenePosition().y()));
            return true;
        }
        break;
    case QEvent::Leave:
        apply(session_.pointerAt(std::nullopt));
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

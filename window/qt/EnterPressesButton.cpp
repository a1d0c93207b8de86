#include "window/qt/EnterPressesButton.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace quenz {

EnterPressesButton::EnterPressesButton(QObject* parent) : QObject(parent) {}

void EnterPressesButton::install(QAbstractButton* button)
{
    button->installEventFilter(new EnterPressesButton(button));
}

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Handing the button a Space of the same kind keeps its own rules: no
    // click for auto-repeats, none for a release without a press.
    QKeyEvent space(event->type(), Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier,
                    QStringLiteral(" "), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(watched, &space);
    event->setAccepted(space.isAccepted());
    return true;
}

} // namespace quenz

/*
 * Turns arrow key presses on the watched objects into steps for the nudge callback and swallows
 * them; other events pass on unchanged.
 */
#include "window/qt/FrameKeys.h"

#include <QKeyEvent>

namespace quenz {

std::optional<CenterStep> ArrowStep(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is dropped before comparing, so it cannot disqualify an arrow. Shift must
    // then be the only modifier held: Ctrl+Shift+Left gives nothing.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier && held != Qt::ShiftModifier)
        return std::nullopt;
    const bool shift = held == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Left:
        return NudgeStep(Arrow::Left, shift);
    case Qt::Key_Right:
        return NudgeStep(Arrow::Right, shift);
    case Qt::Key_Up:
        return NudgeStep(Arrow::Up, shift);
    case Qt::Key_Down:
        return NudgeStep(Arrow::Down, shift);
    default:
        return std::nullopt;
    }
}

FrameKeys::FrameKeys(std::function<void(CenterStep)> nudge, QObject* parent)
    : QObject(parent), nudge_(std::move(nudge))
{
}

bool FrameKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeated presses are not told apart, so holding an arrow keeps nudging. nudge_ must
        // hold a callable.
        if (const auto step = ArrowStep(key->key(), key->modifiers())) {
            nudge_(*step);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quenz

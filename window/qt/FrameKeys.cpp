#include "window/qt/FrameKeys.h"

#include <QKeyEvent>

namespace quenz {

std::optional<CenterStep> ArrowStep(int key, Qt::KeyboardModifiers modifiers)
{
    const KeyModifiers held{
        modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
        modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier)};
    switch (key) {
    case Qt::Key_Left:
        return NudgeFor(Arrow::Left, held);
    case Qt::Key_Right:
        return NudgeFor(Arrow::Right, held);
    case Qt::Key_Up:
        return NudgeFor(Arrow::Up, held);
    case Qt::Key_Down:
        return NudgeFor(Arrow::Down, held);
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

#pragma once

#include "window/CalibrationSession.h"

#include <QObject>
#include <functional>
#include <optional>

namespace quenz {

// The nudge an arrow key with these modifiers asks for (NudgeFor); arrows on
// the keypad too. Nothing for other keys.
std::optional<CenterStep> ArrowStep(int key, Qt::KeyboardModifiers modifiers);

// Watches the controls that type no text and hands every arrow key pressed
// there to nudge, before the control would use it to move the focus.
class FrameKeys : public QObject {
public:
    FrameKeys(std::function<void(CenterStep)> nudge, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(CenterStep)> nudge_;
};

} // namespace quenz

#pragma once

#include <QObject>

class QAbstractButton;

namespace quenz {

// Makes Return and keypad Enter press a focused button exactly as Space does:
// down on the key press, one click on the release. Outside a dialog Qt's
// buttons ignore Enter, yet people expect it to press the focused button.
class EnterPressesButton : public QObject {
    Q_OBJECT

public:
    // Watches button for as long as it lives.
    static void install(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterPressesButton(QObject* parent);
};

} // namespace quenz

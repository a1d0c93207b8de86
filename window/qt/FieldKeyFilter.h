#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

namespace quenz {

// Whether every character of text would pass isKey one by one. An empty text
// passes.
bool PassesKeyFilter(const QString& text, const std::function<bool(QChar)>& isKey);

// Lets into a one-line field only the typed characters for which isKey is
// true; the field's editing shortcuts (select all, copy, cut, undo, redo)
// keep working. A paste, by shortcut, context menu, middle button or drop,
// goes in whole when every character of it passes isKey, and not at all
// otherwise. Text set by the program is not filtered.
class FieldKeyFilter : public QObject {
    Q_OBJECT

public:
    // Watches field for as long as it lives.
    static void install(QLineEdit* field, std::function<bool(QChar)> isKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FieldKeyFilter(QLineEdit* field, std::function<bool(QChar)> isKey);
    bool passes(const QString& text) const { return PassesKeyFilter(text, isKey_); }
    void showContextMenu(QPoint globalPos);

    QLineEdit* field_;
    std::function<bool(QChar)> isKey_;
};

} // namespace quenz

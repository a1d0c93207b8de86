#pragma once

#include "platform/MessageSink.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

namespace quenz {

// A modal box owned by the window with one default "OK" button that Escape
// and the close button also dismiss, placed in the middle of the work area of
// the screen that holds its owner.
class CenteredMessageBox : public QMessageBox {
    Q_OBJECT

public:
    CenteredMessageBox(QWidget* owner, const QString& title, const QString& text, Icon icon);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> owner_;
};

// Shows each text in a CenteredMessageBox with the application title as
// caption: messages with no icon, the error report with the stop icon.
class MessageBox : public MessageSink {
public:
    MessageBox(QWidget* owner, QString title, QMessageBox::Icon icon = QMessageBox::NoIcon);
    void showMessage(const std::string& text) override;

private:
    QPointer<QWidget> owner_;
    QString title_;
    QMessageBox::Icon icon_;
};

} // namespace quenz

#include "window/qt/MessageBox.h"

#include "platform/gui/QtText.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace quenz {

CenteredMessageBox::CenteredMessageBox(QWidget* owner, const QString& title, const QString& text,
                                       Icon icon)
    : QMessageBox(icon, title, text, NoButton, owner), owner_(owner)
{
    setTextFormat(Qt::PlainText);
    QPushButton* ok = addButton(QStringLiteral("OK"), AcceptRole);
    setDefaultButton(ok);
    setEscapeButton(ok);
}

void CenteredMessageBox::showEvent(QShowEvent* event)
{
    // The box has its final size only once shown; place it before it is mapped.
    QMessageBox::showEvent(event);
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect workArea = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(workArea.center());
    move(frame.topLeft());
}

MessageBox::MessageBox(QWidget* owner, QString title, QMessageBox::Icon icon)
    : owner_(owner), title_(std::move(title)), icon_(icon)
{
}

void MessageBox::showMessage(const std::string& text)
{
    CenteredMessageBox box(owner_, title_, QtText(text), icon_);
    box.exec();
}

} // namespace quenz

#include "window/qt/Loupe.h"

#include <QPainter>

namespace quenz {

Loupe::Loupe(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Side, Side);
    hide();
    linger_.setSingleShot(true);
    linger_.setInterval(LingerMs);
    connect(&linger_, &QTimer::timeout, this, &Loupe::lingerOver);
}

QRect Loupe::CenterCell()
{
    const LayoutRect cell = loupe::CenterCell();
    return {cell.left, cell.top, cell.width, cell.height};
}

void Loupe::showView(const LoupeView& view)
{
    center_ = view.center;
    // 0xFFRRGGBB is QImage's own RGB32.
    image_ =
        QImage(reinterpret_cast<const uchar*>(view.image.data()), Side, Side, QImage::Format_RGB32)
            .copy();
    move(view.at.x, view.at.y);
    QWidget::show();
    update();
}

void Loupe::setLinger(LingerTimer linger)
{
    if (linger == LingerTimer::Start)
        linger_.start();
    else if (linger == LingerTimer::Stop)
        linger_.stop();
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, image_);
}

} // namespace quenz

#include "window/Loupe.h"

#include <QPainter>

namespace quenz {

namespace {

constexpr int Margin = 4; // layout units between the loupe and the view's edge

} // namespace

QPoint LoupePlace(QRect view, QPoint center, QSize loupe)
{
    const int x = center.x() <= view.center().x() ? view.right() - Margin - loupe.width() + 1
                                                  : view.left() + Margin;
    const int y = center.y() <= view.center().y() ? view.bottom() - Margin - loupe.height() + 1
                                                  : view.top() + Margin;
    return {x, y};
}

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
    const int at = Border + (Span / 2) * Zoom;
    return {at, at, Zoom, Zoom};
}

void Loupe::showAround(const QImage& pixels, CenterPoint center, QPoint at)
{
    center_ = center;
    if (patch_.isNull())
        patch_ = QImage(Span, Span, QImage::Format_ARGB32_Premultiplied);
    // Copied by hand: QImage::copy fills what lies off the picture with black,
    // which would look like picture.
    patch_.fill(Qt::transparent);
    QPainter copy(&patch_);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(QPoint(0, 0), pixels,
                   QRect(center.x - Span / 2, center.y - Span / 2, Span, Span));
    copy.end();
    move(at);
    show();
    raise();
    update();
    linger_.start();
}

void Loupe::setHeld(bool held)
{
    held_ = held;
    if (!held && isVisible())
        linger_.start();
}

void Loupe::lingerOver()
{
    if (held_)
        linger_.start();
    else
        hide();
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::darkGray); // off the picture
    const QRect cells(Border, Border, Span * Zoom, Span * Zoom);
    painter.drawImage(cells, patch_); // nearest pixel: each picture pixel a square

    // The crosshair stops one pixel short of the center cell, so the pixel
    // the field names stays visible, framed by a square.
    const QRect cell = CenterCell();
    const int mid = cell.left() + Zoom / 2; // the cell's middle, in both axes
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(cells.left(), mid, cell.left() - Zoom, mid);
    painter.drawLine(cell.right() + Zoom + 1, mid, cells.right(), mid);
    painter.drawLine(mid, cells.top(), mid, cell.top() - Zoom);
    painter.drawLine(mid, cell.bottom() + Zoom + 1, mid, cells.bottom());
    painter.drawRect(cell.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quenz

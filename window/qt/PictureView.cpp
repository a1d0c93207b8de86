#include "window/qt/PictureView.h"

#include "window/Geometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace quenz {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(Picture picture)
{
    picture_ = std::move(picture);
    scaled_ = QImage();
    centerPixels_ = QImage();
    detailSource_ = nullptr;
    // A screen reader tells the picture's own size, in picture pixels.
    setAccessibleDescription(QStringLiteral("%1×%2 像素")
                                 .arg(picture_.fullSize.width())
                                 .arg(picture_.fullSize.height()));
    // A picture that covers the whole view hides the window beneath it, which
    // then need not be painted first; that keeps a drag over it cheap.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 drawnRect() == rect() && !picture_.image.hasAlphaChannel());
    update();
}

QRect PictureView::drawnRect() const
{
    const LayoutSize drawn = DrawnPictureSize(
        {picture_.fullSize.width(), picture_.fullSize.height()}, {width(), height()});
    return QRect(0, 0, drawn.width, drawn.height);
}

QRgb PictureView::colourOfFilePixel(int x, int y) const
{
    const QImage& held = picture_.image;
    const QSize file = picture_.fullSize;
    if (held.isNull() || file.isEmpty())
        return qRgb(0, 0, 0);
    const int hx = int(qint64(x) * held.width() / file.width());
    const int hy = int(qint64(y) * held.height() / file.height());
    return held.pixel(qBound(0, hx, held.width() - 1), qBound(0, hy, held.height() - 1));
}

const QImage& PictureView::centerPixels()
{
    const QSize wanted = drawnRect().size() * 2;
    if (centerPixels_.size() != wanted && detailSource_) {
        // The finer pixels replace the coarse ones for good: the view then
        // scales them down as it would a picture decoded that large.
        const auto source = std::exchange(detailSource_, nullptr);
        if (QImage detail = source(); !detail.isNull())
            picture_.image = std::move(detail);
    }
    if (centerPixels_.size() != wanted && !picture_.image.isNull()) {
        // A picture smaller than that is enlarged pixel by pixel, so the
        // loupe shows its own pixels rather than a blur.
        const bool shrink = picture_.image.width() > wanted.width();
        centerPixels_ =
            picture_.image.size() == wanted
                ? picture_.image
                : picture_.image.scaled(wanted, Qt::IgnoreAspectRatio,
                                        shrink ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    return centerPixels_;
}

void PictureView::paintEvent(QPaintEvent*)
{
    const QRect target = drawnRect(); // layout units
    if (target.isEmpty() || picture_.image.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(target.size()) * ratio).toSize();
    if (scaled_.size() != devicePixels) {
        scaled_ = picture_.image.size() == devicePixels
                      ? picture_.image
                      : picture_.image.scaled(devicePixels, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
    }
    // One image pixel per device pixel, so this is a plain copy.
    QPainter painter(this);
    painter.drawImage(QRectF(target), scaled_);
}

} // namespace quenz

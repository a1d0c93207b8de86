#include "window/qt/PictureView.h"

#include "pictures/QtPicture.h"
#include "window/Geometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace quenz {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::hold(std::shared_ptr<const Picture> picture)
{
    // image_ reads the old pixels in place: gone before they are.
    image_ = QImage();
    picture_ = std::move(picture);
    if (picture_)
        image_ = PictureImage(*picture_);
}

void PictureView::setPicture(std::shared_ptr<const Picture> picture)
{
    scaled_ = QImage();
    scaledFrom_.reset();
    hold(std::move(picture));
    // A picture that covers the whole view hides the window beneath it, which
    // then need not be painted first; that keeps a drag over it cheap.
    setAttribute(Qt::WA_OpaquePaintEvent, drawnRect() == rect() && this->picture().opaque);
    update();
}

const Picture& PictureView::picture() const
{
    static const Picture none;
    return picture_ ? *picture_ : none;
}

QRect PictureView::drawnRect() const
{
    const LayoutSize drawn = DrawnPictureSize(picture().fullSize, {width(), height()});
    return QRect(0, 0, drawn.width, drawn.height);
}

void PictureView::paintEvent(QPaintEvent*)
{
    const QRect target = drawnRect(); // layout units
    if (target.isEmpty() || image_.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(target.size()) * ratio).toSize();
    if (scaled_.size() != devicePixels) {
        scaled_ = image_.size() == devicePixels ? image_
                                                : image_.scaled(devicePixels, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
        scaledFrom_ = picture_;
    }
    // One image pixel per device pixel, so this is a plain copy.
    QPainter painter(this);
    painter.drawImage(QRectF(target), scaled_);
}

} // namespace quenz

#pragma once

#include "pictures/Picture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

namespace quenz {

// The picture view: shows one picture, anchored at the view's top-left corner. Outside
// the drawn rectangle the view paints nothing, so the window's background
// shows through and nothing of an earlier picture stays.
class PictureView : public QWidget {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);

    // The view shares the picture, which nothing changes; an earlier one is
    // released. The view's accessible description gives the picture's size.
    void setPicture(std::shared_ptr<const Picture> picture);
    // Where the loupe's finer pixels come from when the picture was decoded
    // only as large as the view: asked once, at the loupe's first showing.
    // Cleared by the next setPicture.
    void setDetailSource(std::function<Picture()> source) { detailSource_ = std::move(source); }
    // An empty picture until the first setPicture.
    const Picture& picture() const;

    // Where the picture is drawn, in layout units relative to the view.
    QRect drawnRect() const;

    // The picture in center pixels: two per layout unit of the drawn
    // rectangle, so 800x600 for a picture that fills the view. What the
    // loupe magnifies.
    const Picture& centerPixels();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void hold(std::shared_ptr<const Picture> picture);

    std::shared_ptr<const Picture> picture_;
    QImage image_; // picture_'s pixels where they lie
    // picture_ scaled to the drawn rectangle in device pixels, and the
    // picture it was made of, which it may read in place.
    QImage scaled_;
    std::shared_ptr<const Picture> scaledFrom_;
    Picture centerPixels_; // made when first asked for
    std::function<Picture()> detailSource_;
};

} // namespace quenz

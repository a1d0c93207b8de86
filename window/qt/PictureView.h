#pragma once

#include "pictures/Picture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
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
    // released.
    void setPicture(std::shared_ptr<const Picture> picture);
    // The same picture with finer pixels: what is drawn already stays until
    // the drawn size changes, and is then scaled from them.
    void setFinerPixels(std::shared_ptr<const Picture> picture) { hold(std::move(picture)); }
    // An empty picture until the first setPicture.
    const Picture& picture() const;

    // Where the picture is drawn, in layout units relative to the view.
    QRect drawnRect() const;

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
};

} // namespace quenz

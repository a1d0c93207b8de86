#pragma once

#include "pictures/PictureDecoder.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

namespace quenz {

// The picture view: shows one picture, anchored at the view's top-left corner. Outside
// the drawn rectangle the view paints nothing, so the window's background
// shows through and nothing of an earlier picture stays.
class PictureView : public QWidget {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);

    // The view keeps its own copy; an earlier picture is released. The view's
    // accessible description gives the picture's size.
    void setPicture(Picture picture);
    // Where the loupe's finer pixels come from when the picture was decoded
    // only as large as the view: asked once, at the loupe's first showing.
    // Cleared by the next setPicture.
    void setDetailSource(std::function<QImage()> source) { detailSource_ = std::move(source); }
    const Picture& picture() const { return picture_; }

    // Where the picture is drawn, in layout units relative to the view.
    QRect drawnRect() const;

    // The picture in center pixels: two per layout unit of the drawn
    // rectangle, so 800x600 for a picture that fills the view. What the
    // loupe magnifies.
    const QImage& centerPixels();

    // The colour the view shows for pixel x, y of the file, read from the
    // pixels it holds (which may be fewer than the file's).
    QRgb colourOfFilePixel(int x, int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture picture_;
    QImage scaled_;       // picture_ scaled to the drawn rectangle in device pixels
    QImage centerPixels_; // made when first asked for
    std::function<QImage()> detailSource_;
};

} // namespace quenz

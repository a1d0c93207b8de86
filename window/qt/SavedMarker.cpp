#include "window/qt/SavedMarker.h"

#include <QPainter>
#include <cmath>

namespace quenz {

SavedMarker::SavedMarker(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(2 * Arm + 6, 2 * Arm + 6); // the rim reaches two units past each arm
    hide();
}

void SavedMarker::showAt(std::optional<CenterPoint> saved, QRect view, CenterBounds bounds)
{
    if (!saved || !CenterInPicture(*saved, bounds)) {
        hide();
        return;
    }
    // Two picture pixels to a layout unit: an odd pixel lies half a unit on.
    middle_ = QPointF(view.left() + saved->x / 2.0, view.top() + saved->y / 2.0);
    move(int(std::floor(middle_.x())) - Arm - 3, int(std::floor(middle_.y())) - Arm - 3);
    show();
    update();
}

void SavedMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPointF at = middle_ - QPointF(pos()); // layout units inside the marker
    // Green on a dark rim, so the cross shows on any picture, green ones too.
    for (const QPen& pen : {QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap),
                            QPen(QColor(0x00, 0xFF, 0x00), 2, Qt::SolidLine, Qt::FlatCap)}) {
        painter.setPen(pen);
        painter.drawLine(at - QPointF(Arm, 0), at + QPointF(Arm, 0));
        painter.drawLine(at - QPointF(0, Arm), at + QPointF(0, Arm));
    }
}

} // namespace quenz

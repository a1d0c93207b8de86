#pragma once

#include "calibration/CenterPoint.h"

#include <QPointF>
#include <QRect>
#include <QWidget>

namespace quenz {

// A small green cross over the picture at the center the configuration file
// holds, so the saved calibration can be told from the one being placed.
class SavedMarker : public QWidget {
    Q_OBJECT

public:
    static constexpr int Arm = 6; // layout units from the middle to an arm's end

    explicit SavedMarker(QWidget* parent);

    // view: the picture view's rectangle in the parent's layout units; bounds:
    // the drawn picture's. Hidden when the file holds no center on it.
    void showAt(std::optional<CenterPoint> saved, QRect view, CenterBounds bounds);
    // The cross's middle in the parent's layout units.
    QPointF middle() const { return middle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF middle_;
};

} // namespace quenz

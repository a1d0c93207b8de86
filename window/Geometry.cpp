/*
 * Fits a picture into a view: one that already fits keeps its size, a larger one is scaled to one
 * side of the view and, if the other side then overflows, to that one instead.
 */
#include "window/Geometry.h"

#include <cmath>

namespace quenz {

LayoutSize DrawnPictureSize(FileSize picture, LayoutSize view)
{
    const int w = picture.width;
    const int h = picture.height;
    if (w <= 0 || h <= 0)
        return {0, 0};
    if (w <= view.width && h <= view.height)
        return {w, h};
    const double aspect = static_cast<double>(w) / h;
    int drawnW = 0;
    int drawnH = 0;
    if (w > h) {
        drawnW = view.width;
        drawnH = static_cast<int>(std::trunc(view.width / aspect));
        // A wide picture can still be too tall: 800x700 in a 400x300 view first gives 400x350,
        // then 342x300.
        if (drawnH > view.height) {
            drawnH = view.height;
            drawnW = static_cast<int>(std::trunc(view.height * aspect));
        }
    } else {
        drawnH = view.height;
        drawnW = static_cast<int>(std::trunc(view.height * aspect));
        if (drawnW > view.width) {
            drawnW = view.width;
            drawnH = static_cast<int>(std::trunc(view.width / aspect));
        }
    }
    return {drawnW, drawnH};
}

} // namespace quenz

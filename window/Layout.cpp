#include "window/Layout.h"

#include <algorithm>

namespace quenz::layout {

BottomEdge SplitBottomEdge(int readoutWidth)
{
    const int right = PointerReadout.left + PointerReadout.width;
    const int gap = PointerReadout.left - (SavedValuesLine.left + SavedValuesLine.width);
    const int width =
        std::clamp(readoutWidth, PointerReadout.width, right - SavedValuesLine.left - gap);
    BottomEdge edge{SavedValuesLine, PointerReadout};
    edge.pointerReadout.left = right - width;
    edge.pointerReadout.width = width;
    edge.savedValuesLine.width = edge.pointerReadout.left - gap - SavedValuesLine.left;
    return edge;
}

} // namespace quenz::layout

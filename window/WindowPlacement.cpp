/*
 * Centres a frame on a screen in whole pixels.
 */
#include "window/WindowPlacement.h"

#include <algorithm>

namespace quenz {

LayoutPoint InitialWindowPlace(LayoutRect primaryScreen, LayoutPoint desktopTopLeft,
                               LayoutSize frame)
{
    const int x = primaryScreen.left + (primaryScreen.width - frame.width) / 2;
    const int y = primaryScreen.top + (primaryScreen.height - frame.height) / 2;
    // A 1000-wide frame on an 800-wide screen at 0 gives -100, raised to desktopTopLeft.x.
    return {std::max(x, desktopTopLeft.x), std::max(y, desktopTopLeft.y)};
}

} // namespace quenz

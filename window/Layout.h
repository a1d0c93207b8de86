#pragma once

#include "window/Geometry.h"

namespace quenz::layout {

// The window's fixed layout, in layout units of its client area; both
// windows place their controls from this table.
inline constexpr LayoutSize Window{573, 475};
inline constexpr LayoutRect PictureView{88, 28, 400, 300};
// Its middle is the view's middle, so the starting "400,300" is the picture
// pixel under the frame's square.
inline constexpr LayoutRect FrameHome{188, 103, 200, 150};
inline constexpr LayoutRect CenterLabel{88, 392, 88, 13};
inline constexpr LayoutRect Note{88, 340, 210, 46};
inline constexpr LayoutRect ThresholdLabel{88, 432, 84, 13};
inline constexpr LayoutRect LoadPictureButton{320, 339, 75, 25};
inline constexpr LayoutRect ShowFrameButton{413, 339, 75, 25};
inline constexpr LayoutRect CenterField{177, 389, 121, 21};
inline constexpr LayoutRect SaveCenterButton{413, 387, 75, 25};
inline constexpr LayoutRect ThresholdField{177, 429, 121, 21};
inline constexpr LayoutRect RestoreCenterButton{320, 387, 75, 25};
inline constexpr LayoutRect RestoreThresholdButton{320, 427, 75, 25};
inline constexpr LayoutRect SaveThresholdButton{413, 427, 75, 25};
// The saved values along the free bottom edge, under every control. The
// readout of pixels above the picture, from its left edge to the window's
// right margin, and further left into the margin when its text needs it:
// the saved values never give it room.
inline constexpr LayoutRect SavedValuesLine{88, 457, 483, 16};
inline constexpr LayoutRect PointerReadout{88, 8, 483, 16};

struct TextLines {
    LayoutRect savedValuesLine;
    LayoutRect pointerReadout;
};
// The lines for a readout whose widest text takes readoutWidth layout units.
TextLines PlaceTextLines(int readoutWidth);

} // namespace quenz::layout

#pragma once

class QWidget;

namespace quenz {

// Tells Qt's accessibility how to present the window's own widget classes:
// the window as a frame named by its caption, the picture view as a graphic.
// Safe to call more than once.
void InstallAccessibleInterfaces();

// Leaves widget out of the accessibility tree of its window: it only draws
// over other controls and has nothing to read or operate.
void HideFromAccessibility(QWidget* widget);

} // namespace quenz

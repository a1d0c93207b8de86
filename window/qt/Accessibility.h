#pragma once

class QWidget;

namespace quenz {

// Tells Qt's accessibility how to present the window's own widget classes:
// the window as a frame named by its caption, the picture view as a graphic.
// Safe to call more than once.
void InstallAccessibleInterfaces();

// Presents handle as an element the user moves and can focus, under the
// accessible name and description it carries.
void PresentAsMovableHandle(QWidget* handle);

// Leaves widget out of the accessibility tree of its window: it only draws
// over other controls and has nothing to read or operate.
void HideFromAccessibility(QWidget* widget);

} // namespace quenz

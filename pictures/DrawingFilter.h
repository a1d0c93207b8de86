#pragma once

#include <QByteArray>

class QIODevice;

namespace quenz {

// The drawing's (SVG) text, inflated when compressed; empty when it is larger
// than kMaxDrawingBytes either way or does not inflate.
QByteArray DrawingText(QIODevice& file, bool compressed);

// The drawing without any element that refers to something outside it (a
// picture file, another drawing) and without processing instructions (style
// sheets): a drawing is shown as drawn, and reads no other file. Links (a)
// load nothing and keep their content. Empty when it is not well-formed.
QByteArray WithoutExternalResources(const QByteArray& drawing);

} // namespace quenz

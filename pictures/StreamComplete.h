#pragma once

#include <QByteArray>

class QIODevice;

namespace quenz {

// Whether file (random access) holds the whole of its picture in format, as
// far as its own structure says: Qt's PNG, GIF, BMP and TGA readers decode a
// cut-off file into a partly blank picture without failing. True for other
// formats, whose readers fail on their own.
bool StreamComplete(const QByteArray& format, QIODevice& file);

} // namespace quenz

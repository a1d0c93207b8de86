#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace quenz {

// A picture decoded for the view: possibly reduced, but it knows its own size.
struct Picture {
    QImage image;   // pixels to draw, at most the decoded resolution
    QSize fullSize; // the picture's own size in picture pixels
};

// Decodes the picture file at path by its content, whatever its name says.
// minCover (device pixels) lets a large picture be decoded and kept reduced,
// as long as the result still covers it; an invalid size keeps full size.
// Throws PlatformError: "Cannot open file "<path>". <reason>" when the file
// cannot be opened, "Invalid stream format" when it does not decode.
Picture DecodePictureFile(const QString& path, QSize minCover);

} // namespace quenz

#pragma once

#include <QByteArrayView>
#include <QIcon>

namespace quenz {

// The built-in 800x600 JPEG exactly as it is compiled in.
QByteArrayView SamplePictureBytes();

QIcon ApplicationIcon();

} // namespace quenz

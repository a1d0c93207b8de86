// libFuzzer target: any bytes through the decoder the window's child runs.
// Refusing is fine; crashing, undefined behaviour, leaks and hangs are not.
#include "pictures/PictureDecoder.h"
#include "platform/PlatformError.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        quenz::DecodePicture(buffer, QSize(80, 60));
    } catch (const quenz::PlatformError&) {
    }
    return 0;
}

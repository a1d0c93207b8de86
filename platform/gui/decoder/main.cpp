// The picture decoder program: decodes the picture file open on its standard
// input, reduced to cover the size its two arguments give (device pixels),
// and writes the reply to its standard output. Exits with 2 when the file is
// no picture. The window starts it with limits and trusts nothing it says.
#include "platform/PlatformError.h"
#include "platform/gui/DecoderReply.h"
#include "platform/gui/PictureDecoder.h"

#include <QFile>
#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

bool writeAll(const QByteArray& bytes)
{
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const QSize minCover(std::atoi(argv[1]), std::atoi(argv[2]));
    // Drawings need fonts, hence a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return 2;
    try {
        return writeAll(quenz::DecoderReply(quenz::DecodePicture(input, minCover))) ? 0 : 2;
    } catch (const quenz::PlatformError&) {
        return 2;
    }
}

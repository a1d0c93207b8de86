// The picture decoder program: decodes the picture file open on its standard
// input, reduced to cover the size its two arguments give (device pixels),
// and writes the reply to its standard output. Exits with 2 when the file is
// no picture. The window starts it with limits and trusts nothing it says.
#include "pictures/DecoderReply.h"
#include "pictures/PictureDecoder.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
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

// Whether the file on standard input may be a drawing (SVG): XML text, or
// compressed. Anything else the readers decode without fonts.
bool mayBeDrawing()
{
    unsigned char start[64] = {};
    const ssize_t got = ::pread(STDIN_FILENO, start, sizeof start, 0);
    if (got >= 2 && start[0] == 0x1F && start[1] == 0x8B)
        return true;
    for (ssize_t i = 0; i < got; ++i) {
        if (start[i] == '<')
            return true;
        // A byte order mark or blanks may come before the first tag.
        if (!std::isspace(start[i]) && start[i] != 0xEF && start[i] != 0xBB && start[i] != 0xBF)
            return false;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const QSize minCover(std::atoi(argv[1]), std::atoi(argv[2]));
    // Drawings need fonts, hence a GUI application, but never a display; the
    // rest starts faster without one.
    int appArgc = 1;
    std::unique_ptr<QCoreApplication> app;
    if (mayBeDrawing()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(appArgc, argv);
    }
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return 2;
    try {
        return writeAll(quenz::DecoderReply(quenz::DecodePicture(input, minCover))) ? 0 : 2;
    } catch (const quenz::PlatformError&) {
        return 2;
    }
}

// Loads one picture as the window does, through the helper its arguments
// name, and ends: a window that a test can kill while the helper works.
//
// Usage: picture_stand_in_window <picture> <helper>
#include "pictures/PictureProcess.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    quenz::DecodeLimits limits;
    limits.wallClock = std::chrono::minutes(5); // outlives any test; the kill ends it
    try {
        quenz::DecodePictureFileIsolated(quenz::PathFromQt(QString::fromLocal8Bit(argv[1])),
                                         QSize(400, 300), QString::fromLocal8Bit(argv[2]), limits);
    } catch (const quenz::PlatformError&) {
        return 1;
    }
    return 0;
}

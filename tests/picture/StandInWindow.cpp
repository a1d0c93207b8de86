// Loads one picture as the window does, through the helper its arguments
// name, and ends: a window that a test can kill while the helper works.
// With --standby, starts the helper on standby instead, notes its process
// in the file named, and waits to be killed.
//
// Usage: picture_stand_in_window <picture> <helper>
//        picture_stand_in_window --standby <pid file>
#include "pictures/DecoderStandby.h"
#include "pictures/PictureProcess.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    if (std::strcmp(argv[1], "--standby") == 0) {
        quenz::DecoderStandby standby;
        standby.start();
        QSaveFile pidFile(QString::fromLocal8Bit(argv[2]));
        if (!standby.waiting() || !pidFile.open(QIODevice::WriteOnly) ||
            pidFile.write(QByteArray::number(standby.processId())) < 0 || !pidFile.commit()) {
            return 1;
        }
        return app.exec();
    }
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

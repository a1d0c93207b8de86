#include "pictures/PictureProcess.h"

#include "pictures/CancellableDecode.h"
#include "pictures/DecodeWait.h"
#include "pictures/DecoderReply.h"
#include "pictures/DecoderStandby.h"
#include "pictures/DescriptorFile.h"
#include "pictures/JpegDecoder.h"
#include "pictures/QtPicture.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"
#include "platform/posix/OsErrorText.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
// After unistd.h, which declares close_range().
#include <linux/close_range.h>

namespace quenz {
namespace {

bool startsAsJpeg(int fd)
{
    unsigned char start[3] = {};
    return ::pread(fd, start, sizeof start, 0) == 3 && start[0] == 0xFF && start[1] == 0xD8 &&
           start[2] == 0xFF;
}

DecodedPicture decodeInChild(int fd, QSize minCover, const QString& program,
                             const DecodeLimits& limits)
{
    if (!minCover.isValid() || minCover.isEmpty())
        ThrowInvalidPicture();
    const Descriptor reply(ReplyMemory(DecoderReplyBytes(minCover)));
    QProcess child;
    child.setProgram(program);
    child.setArguments({QString::number(minCover.width()), QString::number(minCover.height())});
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    ConfineHelper(child, fd, reply.get(), limits);

    bool refused = false;
    QEventLoop loop;
    // The helper's group, its own children included. Also once the helper
    // ended: a child it left keeps the group, whose number no other process
    // can take while a member lives.
    pid_t group = 0;
    const auto killGroup = [&group] {
        if (group > 0)
            ::kill(-group, SIGKILL);
    };
    QObject::connect(&child, &QProcess::started, &loop,
                     [&] { group = static_cast<pid_t>(child.processId()); });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer wallClock;
    wallClock.setSingleShot(true);
    QObject::connect(&wallClock, &QTimer::timeout, &loop, [&] {
        refused = true;
        killGroup();
    });

    BusyWithoutInput busy([&] {
        killGroup();
        loop.quit();
    });
    child.start(QIODevice::ReadOnly);
    if (child.state() != QProcess::NotRunning) {
        group = static_cast<pid_t>(child.processId());
        wallClock.start(limits.wallClock);
        loop.exec();
    }
    if (child.state() != QProcess::NotRunning) {
        killGroup();
        child.waitForFinished(-1); // reaps it: no zombie stays behind
    }
    killGroup();
    busy.throwIfCancelled();
    if (refused || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ThrowInvalidPicture();
    return TakeReply(reply.get(), minCover);
}

// The JPEG decoder is our own and checks sizes before it allocates, so it
// runs on a thread of this process (no helper to start), while the window
// goes on painting; the wall clock cancels it.
DecodedPicture decodeJpegInWorker(int fd, QSize minCover, const DecodeLimits& limits)
{
    QEventLoop loop;
    CancellableDecode<DecodedPicture> decode(
        [fd, minCover](const std::atomic<bool>& cancel) {
            QFile file;
            if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                ThrowInvalidPicture();
            return DecodeJpegPicture(file, minCover, &cancel);
        },
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    QTimer wallClock;
    wallClock.setSingleShot(true);
    QObject::connect(&wallClock, &QTimer::timeout, &loop, &QEventLoop::quit);
    BusyWithoutInput busy([&loop] { loop.quit(); });
    wallClock.start(limits.wallClock);
    loop.exec();
    if (busy.cancelled()) {
        try {
            decode.take(); // stopped as it stands
        } catch (...) {
        }
        busy.throwIfCancelled();
    }
    // Also when the loop was quit from elsewhere (the application ending).
    return decode.take();
}

DecodedPicture decodeIsolated(int fd, QSize minCover, DecoderStandby& standby,
                              const DecodeLimits& limits)
{
    if (startsAsJpeg(fd))
        return decodeJpegInWorker(fd, minCover, limits);
    if (auto picture = standby.decode(fd, minCover, limits))
        return *std::move(picture);
    const QString& program = standby.program();
    if (!QFileInfo(program).isExecutable())
        throw PlatformError(CannotOpenFileText(ShownPath(PathFromQt(program)),
                                               "图片解码程序不在程序旁边，或者不能运行"));
    return decodeInChild(fd, minCover, program, limits);
}

} // namespace

QString PictureDecoderProgram()
{
    // Beside the executable and nowhere else: a path baked in at build time
    // could be anyone's to create.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") +
           QStringLiteral(QUENZ_DECODER_NAME);
}

Picture DecodePictureFileIsolated(const std::filesystem::path& path, QSize minCover,
                                  const QString& program, const DecodeLimits& limits)
{
    DecoderStandby none(program);
    return DecodePictureFileIsolated(path, minCover, none, limits);
}

Picture DecodePictureFileIsolated(const std::filesystem::path& path, QSize minCover,
                                  DecoderStandby& standby, const DecodeLimits& limits)
{
    const Descriptor fd(OpenPictureFile(path));
    Picture picture = ToPicture(decodeIsolated(fd.get(), minCover, standby, limits));
    // Its regions are read from this same file, whatever its name leads to
    // by then.
    picture.file = DescriptorFile::Duplicate(fd.get());
    return picture;
}

} // namespace quenz

#include "pictures/PictureProcess.h"

#include "pictures/DecoderReply.h"
#include "pictures/JpegDecoder.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

namespace quenz {
namespace {

[[noreturn]] void throwInvalid()
{
    throw PlatformError("Invalid stream format");
}

// Closes the descriptor when the decode ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

bool startsAsJpeg(int fd)
{
    unsigned char start[3] = {};
    return ::pread(fd, start, sizeof start, 0) == 3 && start[0] == 0xFF && start[1] == 0xD8 &&
           start[2] == 0xFF;
}

// While alive: user input to any window is dropped (not queued for later),
// and the busy cursor shows. Painting, timers and everything else go on.
class BusyWithoutInput : public QObject {
public:
    BusyWithoutInput()
    {
        QCoreApplication::instance()->installEventFilter(this);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~BusyWithoutInput() override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close: // the window stays until its picture is decided
            return true;
        default:
            return false;
        }
    }
};

Picture decodeInChild(int fd, QSize minCover, const QString& program, const DecodeLimits& limits)
{
    if (!minCover.isValid() || minCover.isEmpty())
        throwInvalid();
    QProcess child;
    child.setProgram(program);
    child.setArguments({QString::number(minCover.width()), QString::number(minCover.height())});
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setChildProcessModifier([fd, limits] {
        // Between fork and exec: async-signal-safe calls only.
        ::dup2(fd, STDIN_FILENO);
        const auto bytes = static_cast<rlim_t>(limits.addressSpaceBytes);
        const rlimit addressSpace{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const auto seconds = static_cast<rlim_t>(limits.cpuSeconds);
        const rlimit cpu{seconds, seconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });

    const qint64 maxReply = DecoderReplyBytes(minCover);
    QByteArray reply;
    bool refused = false;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        reply += child.readAllStandardOutput();
        if (reply.size() > maxReply) {
            refused = true;
            child.kill();
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer wallClock;
    wallClock.setSingleShot(true);
    QObject::connect(&wallClock, &QTimer::timeout, &loop, [&] {
        refused = true;
        child.kill();
    });

    BusyWithoutInput busy;
    child.start(QIODevice::ReadOnly);
    if (child.state() != QProcess::NotRunning) {
        wallClock.start(limits.wallClock);
        loop.exec();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(-1); // reaps it: no zombie stays behind
    }
    reply += child.readAllStandardOutput();
    if (refused || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throwInvalid();
    std::optional<Picture> picture = ParseDecoderReply(reply, minCover);
    if (!picture)
        throwInvalid();
    return *std::move(picture);
}

} // namespace

QString PictureDecoderProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                           QStringLiteral(QUENZ_DECODER_NAME);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(QUENZ_DECODER_BUILD_PATH);
}

Picture DecodePictureFileIsolated(const std::filesystem::path& path, QSize minCover,
                                  const QString& program, const DecodeLimits& limits)
{
    const Descriptor fd(OpenPictureFile(path));
    if (startsAsJpeg(fd.get())) {
        QFile file;
        if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            throwInvalid();
        return DecodeJpegPicture(file, minCover);
    }
    return decodeInChild(fd.get(), minCover, program, limits);
}

} // namespace quenz

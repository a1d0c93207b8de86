#include "pictures/PictureProcess.h"

#include "pictures/DecoderReply.h"
#include "pictures/JpegDecoder.h"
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
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
// After unistd.h, which declares close_range().
#include <linux/close_range.h>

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

// Where the helper writes its reply: memory the size of the longest reply,
// sealed so that the helper can neither grow it to fill memory nor shrink it
// under the reader. One write into it costs far less than a pipe's many
// wake-ups, and the window reads it once, straight into the picture.
int replyMemory(qint64 bytes)
{
    const int fd = ::memfd_create("QuenzPictureDecoder reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        throw PlatformError(OsErrorText(errno));
    if (::ftruncate(fd, bytes) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        const int error = errno;
        ::close(fd);
        throw PlatformError(OsErrorText(error));
    }
    return fd;
}

Picture decodeInChild(int fd, QSize minCover, const QString& program, const DecodeLimits& limits)
{
    if (!minCover.isValid() || minCover.isEmpty())
        throwInvalid();
    const Descriptor reply(replyMemory(DecoderReplyBytes(minCover)));
    QProcess child;
    child.setProgram(program);
    child.setArguments({QString::number(minCover.width()), QString::number(minCover.height())});
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const pid_t window = ::getpid();
    child.setChildProcessModifier([fd, replyFd = reply.get(), limits, window] {
        // Between fork and exec: async-signal-safe calls only.
        ::dup2(fd, STDIN_FILENO);
        ::dup2(replyFd, STDOUT_FILENO);
        // Nothing the window inherited or opened reaches the helper. Closed
        // at exec rather than now: QProcess learns of a failed exec through
        // one of them.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // A group of its own, killed whole, and gone with the window.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != window)
            ::_exit(127);
        const auto bytes = static_cast<rlim_t>(limits.addressSpaceBytes);
        const rlimit addressSpace{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const auto seconds = static_cast<rlim_t>(limits.cpuSeconds);
        const rlimit cpu{seconds, seconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });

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

    BusyWithoutInput busy;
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
    if (refused || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throwInvalid();
    // The helper shares the descriptor's offset: it ends where its writing did.
    const off_t length = ::lseek(reply.get(), 0, SEEK_CUR);
    std::optional<Picture> picture = ReadDecoderReply(reply.get(), length, minCover);
    if (!picture)
        throwInvalid();
    return *std::move(picture);
}

// The JPEG decoder is our own and checks sizes before it allocates, so it
// runs on a thread of this process (no helper to start), while the window
// goes on painting; the wall clock cancels it.
Picture decodeJpegInWorker(int fd, QSize minCover, const DecodeLimits& limits)
{
    std::atomic<bool> cancel{false};
    std::optional<Picture> picture;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            QFile file;
            if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                throwInvalid();
            picture = DecodeJpegPicture(file, minCover, &cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer wallClock;
    wallClock.setSingleShot(true);
    QObject::connect(&wallClock, &QTimer::timeout, &loop, [&] {
        cancel = true;
        loop.quit();
    });
    {
        BusyWithoutInput busy;
        wallClock.start(limits.wallClock);
        loop.exec();
        cancel = true; // quit from elsewhere (the application ending) stops it too
        worker.join();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!picture)
        throwInvalid();
    return *std::move(picture);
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
    const Descriptor fd(OpenPictureFile(path));
    if (startsAsJpeg(fd.get()))
        return decodeJpegInWorker(fd.get(), minCover, limits);
    if (!QFileInfo(program).isExecutable())
        throw PlatformError(CannotOpenFileText(ShownPath(PathFromQt(program)),
                                               "图片解码程序不在程序旁边，或者不能运行"));
    return decodeInChild(fd.get(), minCover, program, limits);
}

} // namespace quenz

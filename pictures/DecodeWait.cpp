#include "pictures/DecodeWait.h"

#include "pictures/Confinement.h"
#include "pictures/DecoderReply.h"
#include "platform/PlatformError.h"
#include "platform/posix/OsErrorText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
// After unistd.h, which declares close_range().
#include <linux/close_range.h>

namespace quenz {

void ThrowInvalidPicture()
{
    throw PlatformError("Invalid stream format");
}

Descriptor::~Descriptor()
{
    ::close(fd_);
}

BusyWithoutInput::BusyWithoutInput(std::function<void()> cancel) : cancel_(std::move(cancel))
{
    QCoreApplication::instance()->installEventFilter(this);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyWithoutInput::~BusyWithoutInput()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    // The close the load held back, asked again as the window system asked.
    if (closeAfter_)
        QCoreApplication::postEvent(closeAfter_, new QCloseEvent);
}

void BusyWithoutInput::throwIfCancelled() const
{
    if (cancelled_)
        throw PictureLoadCancelled{};
}

void BusyWithoutInput::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    if (cancel_)
        cancel_();
}

bool BusyWithoutInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            cancel();
        return true;
    case QEvent::Close:
        // Only once the picture is decided: the load ends first.
        if (watched->isWidgetType() || watched->isWindowType()) {
            closeAfter_ = watched;
            cancel();
        }
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

int ReplyMemory(qint64 bytes)
{
    const int fd = ::memfd_create("QuenzPictureDecoder reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        throw PlatformError(OsErrorText(errno));
    // The size comes first, since the grow and shrink seals forbid changing it later. F_SEAL_SEAL
    // then bars further seals, a write seal among them, so the memory stays writable for the
    // helper.
    if (::ftruncate(fd, bytes) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        // Saved because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw PlatformError(OsErrorText(error));
    }
    return fd;
}

void ConfineHelper(QProcess& helper, int input, int output, const DecodeLimits& limits)
{
    const pid_t window = ::getpid();
    helper.setChildProcessModifier([input, output, limits, window] {
        // Between fork and exec: async-signal-safe calls only.
        ::dup2(input, STDIN_FILENO);
        if (output >= 0)
            ::dup2(output, STDOUT_FILENO);
        // Nothing the window inherited or opened reaches the helper. Closed
        // at exec rather than now: QProcess learns of a failed exec through
        // one of them.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // A limit it refuses is a stricter one the window already had.
        ConfineDecodingChild(window, limits);
    });
}

DecodedPicture TakeReply(int replyFd, QSize minCover)
{
    const off_t length = ::lseek(replyFd, 0, SEEK_CUR);
    std::optional<DecodedPicture> picture = ReadDecoderReply(replyFd, length, minCover);
    if (!picture)
        ThrowInvalidPicture();
    return *std::move(picture);
}

} // namespace quenz

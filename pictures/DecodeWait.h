#pragma once

#include "pictures/Picture.h"
#include "pictures/PictureDecoder.h"
#include "pictures/PictureProcess.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QtGlobal>
#include <functional>

// What every way of decoding a picture away from the painting thread shares:
// the refusal, the reply memory, and the window kept painting but deaf.
namespace quenz {

[[noreturn]] void ThrowInvalidPicture();

// Closes the descriptor when the decode ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }

private:
    int fd_;
};

// While alive: user input to any window is dropped (not queued for later),
// and the busy cursor shows. Painting, timers and everything else go on.
// Escape, or closing a window, calls cancel instead; a window closed so
// is closed again once this is gone, when its picture is decided.
class BusyWithoutInput : public QObject {
public:
    explicit BusyWithoutInput(std::function<void()> cancel = {});
    ~BusyWithoutInput() override;
    bool cancelled() const { return cancelled_; }
    // Throws PictureLoadCancelled when the user cancelled.
    void throwIfCancelled() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancel();

    std::function<void()> cancel_;
    bool cancelled_ = false;
    QPointer<QObject> closeAfter_;
};

// Where a helper writes its reply: memory the size of the longest reply,
// sealed so that the helper can neither grow it to fill memory nor shrink it
// under the reader. One write into it costs far less than a pipe's many
// wake-ups, and the window reads it once, straight into the picture.
int ReplyMemory(qint64 bytes);

// Sets up how the helper process starts: input and output (unless -1) as its
// standard input and output, nothing else of ours inherited, a process group of its
// own, gone with the window, and under the limits.
void ConfineHelper(QProcess& helper, int input, int output, const DecodeLimits& limits);

// The picture a helper wrote into reply memory, which it shares the offset
// of; "Invalid stream format" unless whole and no larger than minCover.
DecodedPicture TakeReply(int replyFd, QSize minCover);

} // namespace quenz

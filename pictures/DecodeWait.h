#pragma once

#include "pictures/PictureDecoder.h"
#include "pictures/PictureProcess.h"

#include <QObject>
#include <QProcess>
#include <QSize>
#include <QtGlobal>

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
class BusyWithoutInput : public QObject {
public:
    BusyWithoutInput();
    ~BusyWithoutInput() override;

protected:
    bool eventFilter(QObject*, QEvent* event) override;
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

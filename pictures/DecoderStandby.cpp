/*
 * Keeps one helper process ready and hands it pictures over a socket pair. start() gives the
 * helper one end and keeps the other in socket_, which stays open exactly as long as a helper
 * counts as waiting. decode() sends the descriptors of the picture and of a reply memory, then
 * runs a local event loop until the helper reports an end, the connection fails, time runs out or
 * the load is cancelled. Pixels come back through the reply memory; the socket carries only small
 * answers.
 */
#include "pictures/DecoderStandby.h"

#include "pictures/DecodeWait.h"
#include "pictures/DecoderReply.h"
#include "pictures/StandbyProtocol.h"

#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenz {

namespace {

// The request, with the picture's and the reply's descriptors attached.
bool sendRequest(int socket, const standby::Request& request, int picture, int reply)
{
    // iovec has no const form; sendmsg() only reads from it.
    iovec data{const_cast<standby::Request*>(&request), sizeof request};
    // The CMSG macros treat this buffer as a cmsghdr, hence the alignment; CMSG_SPACE counts the
    // header and padding besides the two descriptors.
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {picture, reply};
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    ssize_t sent = 0;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(sizeof request);
}

} // namespace

DecoderStandby::DecoderStandby(QString program) : program_(std::move(program)) {}

DecoderStandby::~DecoderStandby()
{
    stop();
}

void DecoderStandby::start()
{
    if (waiting())
        return;
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv() in decode() takes one whole answer,
    // never parts of two.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return; // each picture then starts its own helper
    helper_ = std::make_unique<QProcess>();
    helper_->setProgram(program_);
    helper_->setArguments({QString::fromLatin1(standby::kArgument)});
    helper_->setStandardOutputFile(QProcess::nullDevice());
    helper_->setStandardErrorFile(QProcess::nullDevice());
    // The helper itself decodes nothing; its forks get each request's limits.
    ConfineHelper(*helper_, ends[1], -1, DecodeLimits{});
    helper_->start(QIODevice::ReadOnly);
    ::close(ends[1]);
    if (helper_->state() == QProcess::NotRunning) {
        ::close(ends[0]);
        helper_.reset();
        return;
    }
    socket_ = ends[0];
}

qint64 DecoderStandby::processId() const
{
    return helper_ ? helper_->processId() : 0;
}

void DecoderStandby::stop() noexcept
{
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (helper_) {
        // The minus sign addresses a whole process group. A processId() of 0 must not get here:
        // kill(0) would signal this process's own group.
        if (const qint64 group = helper_->processId(); group > 0)
            ::kill(-pid_t(group), SIGKILL);
        helper_->waitForFinished(-1); // reaped: no zombie stays behind
        helper_.reset();
    }
}

std::optional<DecodedPicture> DecoderStandby::decode(int fd, QSize minCover,
                                                     const DecodeLimits& limits)
{
    if (!waiting())
        return std::nullopt;
    if (!minCover.isValid() || minCover.isEmpty())
        ThrowInvalidPicture();
    // Sized before anything is known of the picture, by the longest reply minCover allows.
    const Descriptor reply(ReplyMemory(DecoderReplyBytes(minCover)));
    const standby::Request request{minCover.width(), minCover.height(), limits.addressSpaceBytes,
                                   limits.cpuSeconds};
    if (!sendRequest(socket_, request, fd, reply.get())) {
        stop();
        return std::nullopt;
    }

    // Set once the helper names the process it forked; also the group that is killed when the wait
    // ends without a status.
    pid_t decoder = 0;
    std::optional<int> status;
    bool lost = false;
    bool refused = false;
    QEventLoop loop;
    QSocketNotifier answers(socket_, QSocketNotifier::Read);
    QObject::connect(&answers, &QSocketNotifier::activated, &loop, [&] {
        standby::Answer answer;
        const ssize_t got = ::recv(socket_, &answer, sizeof answer, MSG_DONTWAIT);
        // A wake-up with nothing to read is no answer; the loop goes on waiting.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got == ssize_t(sizeof answer) && answer.kind == standby::Answer::Started &&
            answer.value > 0) {
            decoder = answer.value;
            return;
        }
        // An ended helper makes recv() return 0, since start() closed this process's copy of the
        // other end. That, a wrong size or an unexpected kind all count as lost.
        if (got == ssize_t(sizeof answer) && answer.kind == standby::Answer::Ended)
            status = answer.value;
        else
            lost = true;
        loop.quit();
    });
    QTimer wallClock;
    wallClock.setSingleShot(true);
    QObject::connect(&wallClock, &QTimer::timeout, &loop, [&] {
        refused = true;
        loop.quit();
    });
    bool cancelled = false;
    {
        BusyWithoutInput busy([&loop] { loop.quit(); });
        wallClock.start(limits.wallClock);
        loop.exec();
        cancelled = busy.cancelled();
    }
    // A status that arrived before the cancelling took effect still counts, and the finished reply
    // is used.
    if (cancelled && !status) {
        // Its decoder goes, and the helper with it: its word of that decoder
        // would reach the next request. The next load starts another.
        if (decoder > 0)
            ::kill(-decoder, SIGKILL);
        stop();
        throw PictureLoadCancelled{};
    }
    if (!status) {
        // Out of time, or the helper went: its decoder and whatever that
        // started end with it.
        if (decoder > 0)
            ::kill(-decoder, SIGKILL);
        stop();
        if (lost && !refused)
            return std::nullopt; // not the picture's doing: a helper of its own decides
        ThrowInvalidPicture();
    }
    // The status is in waitpid()'s form: a decoder killed by a signal fails WIFEXITED, one that
    // exits with 1 fails the second test.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        ThrowInvalidPicture();
    return TakeReply(reply.get(), minCover);
}

} // namespace quenz

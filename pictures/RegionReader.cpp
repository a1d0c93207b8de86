/*
 * Runs one helper process for each region read and collects its reply from a descriptor. start()
 * sets up the reply memory, the process and the timer; the process's end leads to finished(),
 * which checks the reply, clears the state and calls done. A non-null helper_ marks a read in
 * progress, and the reply descriptor and timer are given up along with it.
 */
#include "pictures/RegionReader.h"

#include "pictures/DecodeWait.h"
#include "pictures/DecoderReply.h"
#include "pictures/DescriptorFile.h"
#include "platform/PlatformError.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace quenz {

RegionReader::RegionReader(QString program, DecodeLimits limits)
    : program_(std::move(program)), limits_(limits)
{
}

RegionReader::~RegionReader()
{
    cancel();
}

qint64 RegionReader::processId() const
{
    return helper_ ? helper_->processId() : 0;
}

bool RegionReader::start(std::uint64_t request, const std::shared_ptr<const PictureFile>& file,
                         FileRect rect, int channels, Done done)
{
    // Comes before the checks, so a call that returns false has still ended the earlier read.
    cancel();
    const auto* open = dynamic_cast<const DescriptorFile*>(file.get());
    if (!open || rect.width <= 0 || rect.height <= 0 || channels < 0 ||
        !QFileInfo(program_).isExecutable())
        return false;
    try {
        reply_ = ReplyMemory(RegionReplyBytes(QSize(rect.width, rect.height), channels));
    } catch (const PlatformError&) {
        return false;
    }
    helper_ = std::make_unique<QProcess>();
    helper_->setProgram(program_);
    helper_->setArguments({QString::fromLatin1(kRegionArgument), QString::number(rect.left),
                           QString::number(rect.top), QString::number(rect.width),
                           QString::number(rect.height)});
    helper_->setStandardOutputFile(QProcess::nullDevice());
    helper_->setStandardErrorFile(QProcess::nullDevice());
    ConfineHelper(*helper_, open->fd(), reply_, limits_);
    helper_->start(QIODevice::ReadOnly);
    // The finished signal is connected only after this check, so a failure seen here is told by
    // the return value alone.
    if (helper_->state() == QProcess::NotRunning) {
        release();
        return false;
    }
    request_ = request;
    rect_ = rect;
    channels_ = channels;
    done_ = std::move(done);
    refused_ = false;
    QObject::connect(helper_.get(), &QProcess::finished, helper_.get(), [this] { finished(); });
    wallClock_ = std::make_unique<QTimer>();
    wallClock_->setSingleShot(true);
    // Only marks the read and kills; the end still comes through finished(), so the timer is not
    // deleted inside its own signal.
    QObject::connect(wallClock_.get(), &QTimer::timeout, wallClock_.get(), [this] {
        refused_ = true;
        killGroup();
    });
    wallClock_->start(limits_.wallClock);
    return true;
}

void RegionReader::killGroup()
{
    // The helper's group, its own children included.
    if (helper_)
        if (const qint64 group = helper_->processId(); group > 0)
            ::kill(-pid_t(group), SIGKILL);
}

void RegionReader::cancel()
{
    if (!helper_)
        return;
    // Dropped and disconnected before the wait, since waitForFinished can emit finished and would
    // otherwise run the normal ending. The kill must come first too, as the wait has no time
    // limit.
    done_ = nullptr;
    QObject::disconnect(helper_.get(), nullptr, nullptr, nullptr);
    killGroup();
    helper_->waitForFinished(-1); // reaped: no zombie stays behind
    helper_.reset();
    release();
}

void RegionReader::release()
{
    if (helper_) {
        // Still inside its own signal when the read ended: deleted once it
        // has returned.
        QObject::disconnect(helper_.get(), nullptr, nullptr, nullptr);
        helper_.release()->deleteLater();
    }
    wallClock_.reset();
    if (reply_ >= 0) {
        ::close(reply_);
        reply_ = -1;
    }
}

void RegionReader::finished()
{
    // Whatever the helper left in its group ends with it.
    killGroup();
    std::optional<FileRegion> region;
    // refused_ also rejects a helper that exits normally just as the clock runs out. The lseek
    // moves nothing: it gives the current offset, passed on as the reply's length.
    if (!refused_ && helper_->exitStatus() == QProcess::NormalExit && helper_->exitCode() == 0)
        region = ReadRegionReply(reply_, ::lseek(reply_, 0, SEEK_CUR), rect_, channels_);
    // Taken out of the members before release(), because done may start the next read, which sets
    // them anew.
    const Done done = std::exchange(done_, nullptr);
    const std::uint64_t request = request_;
    release();
    if (done)
        done(request, std::move(region));
}

} // namespace quenz

#pragma once

#include "pictures/DecodeLimits.h"
#include "pictures/Picture.h"
#include "pictures/PictureProcess.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace quenz {

// Reads a region of a picture's file at the file's own resolution, in a
// decoder helper started for it and held as a load's is (own process group,
// gone with the window, the same limits and wall clock), while the window
// goes on taking input. One read at a time; its end is told on the thread
// that started it, from its event loop: the region, or nothing when the
// helper failed, broke a limit, ran out of time or replied anything but
// exactly the region asked.
class RegionReader {
public:
    using Done = std::function<void(std::uint64_t request, std::optional<FileRegion> region)>;

    explicit RegionReader(QString program = PictureDecoderProgram(), DecodeLimits limits = {});
    ~RegionReader(); // cancels the read in progress
    RegionReader(const RegionReader&) = delete;
    RegionReader& operator=(const RegionReader&) = delete;

    // Starts reading rect of file (a DescriptorFile), whose samples have
    // channels channels, in place of any read in progress. done is called
    // once, never after cancel or destruction; it may start the next read.
    // False, and done never called, when no read could start: another kind
    // of file, no helper beside the executable, or the system refused one.
    bool start(std::uint64_t request, const std::shared_ptr<const PictureFile>& file, FileRect rect,
               int channels, Done done);
    // Gives up the read in progress: its helper is killed, done never called.
    void cancel();
    bool reading() const { return helper_ != nullptr; }
    // The helper's process, 0 when none reads.
    qint64 processId() const;

private:
    void finished();
    void killGroup();
    // The helper gone: its memory closed, the wall clock stopped.
    void release();

    QString program_;
    DecodeLimits limits_;
    std::unique_ptr<QProcess> helper_;
    std::unique_ptr<QTimer> wallClock_;
    int reply_ = -1;
    bool refused_ = false;
    std::uint64_t request_ = 0;
    FileRect rect_;
    int channels_ = 0;
    Done done_;
};

} // namespace quenz

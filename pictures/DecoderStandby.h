#pragma once

#include "pictures/PictureDecoder.h"
#include "pictures/PictureProcess.h"

#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QProcess;

namespace quenz {

// A decoder helper started before a picture needs it. Loading its libraries
// is most of a helper's start; this pays it while the user still chooses a
// file. Each picture is then decoded by a process the helper forks, under the
// same limits, in a process group of its own, gone with the window, exactly
// as a helper started for that picture. The window owns one.
class DecoderStandby {
public:
    explicit DecoderStandby(QString program = PictureDecoderProgram());
    ~DecoderStandby();
    DecoderStandby(const DecoderStandby&) = delete;
    DecoderStandby& operator=(const DecoderStandby&) = delete;

    // Starts the helper unless one waits already; returns at once.
    void start();
    bool waiting() const { return socket_ >= 0; }
    // The helper's process, 0 when none waits.
    qint64 processId() const;
    const QString& program() const { return program_; }

    // Decodes the picture open at fd as a helper started for it would, and
    // throws as it would; nothing when no helper waits (never started, or
    // gone), so the caller starts one for this picture instead.
    std::optional<DecodedPicture> decode(int fd, QSize minCover, const DecodeLimits& limits);

private:
    void stop() noexcept;

    QString program_;
    std::unique_ptr<QProcess> helper_;
    int socket_ = -1;
};

// DecodePictureFileIsolated with the helper on standby when one waits.
Picture DecodePictureFileIsolated(const std::filesystem::path& path, QSize minCover,
                                  DecoderStandby& standby, const DecodeLimits& limits = {});

} // namespace quenz

#pragma once

#include "pictures/DecodeLimits.h"
#include "pictures/Picture.h"

#include <QSize>
#include <QString>
#include <filesystem>

namespace quenz {

// The program that decodes pictures for the window: beside the executable,
// and only there (the build copies it beside the tests that need it).
QString PictureDecoderProgram();

// Decodes path as DecodePictureFile does, but everything other than JPEG in a
// short-lived child process (program) under limits: whatever the file does
// to its decoder, the caller gets a picture no larger than minCover or an
// error. A child that fails, breaks a limit or runs past the wall clock is
// killed and reported as "Invalid stream format".
// Meanwhile a local event loop runs: windows keep painting and timers firing,
// user input is dropped and the busy cursor shows.
// A JPEG is decoded on a worker thread of this process instead, under the
// same wall clock: its decoder checks the declared size against
// kMaxDecodeBytes before allocating anything, bounds its scans and markers,
// and is cancelled when the clock runs out.
// The picture keeps its file open (Picture::file, a DescriptorFile), so that
// its regions are read from the file decoded, whatever its name leads to by
// then (pictures/RegionReader.h).
// A missing helper throws "Cannot open file "<program>". <reason>".
Picture DecodePictureFileIsolated(const std::filesystem::path& path, QSize minCover,
                                  const QString& program = PictureDecoderProgram(),
                                  const DecodeLimits& limits = {});

} // namespace quenz

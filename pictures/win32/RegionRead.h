#pragma once

#include "pictures/Picture.h"

#include <functional>
#include <memory>
#include <optional>

namespace quenz::win32 {

// Reads a region of a picture's file at full resolution in the decoder
// process, under its limits and 10 s of wall clock, on a thread of its own,
// so that the caller's thread goes on meanwhile. ended is called on that
// thread once the region is in or the read failed, then take has the
// outcome. Destroying the read kills the decoder and waits for the thread:
// ended is never called after that.
class RegionRead {
public:
    RegionRead(std::shared_ptr<const PictureFile> file, FileRect rect, int sampleChannels,
               std::function<void()> ended);
    RegionRead(const RegionRead&) = delete;
    RegionRead& operator=(const RegionRead&) = delete;
    ~RegionRead();

    // The region, or none when it could not be read.
    std::optional<FileRegion> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quenz::win32

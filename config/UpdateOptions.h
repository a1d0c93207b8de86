#pragma once

#include "config/ConfigFile.h"
#include "platform/FileSave.h"

#include <optional>
#include <string>

namespace quenz {

// What UpdateKeys takes from its surroundings, open to tests.
struct UpdateOptions {
    // The locale's character set for a file without a byte-order mark (see
    // platform/Charset.h); empty for the process locale's.
    std::string charset;
    WriteSeams seams;
    // Bytes the save reads at a time; 0 for its own size. Small ones put
    // lines across the buffer's edges in tests.
    std::size_t bufferSize = 0;
    std::chrono::milliseconds wait = kPassingReaderWait;
    // A save whose new bytes would equal the old ones writes nothing, so the
    // file keeps its times and a script can tell. The window rewrites on
    // every press, as it always has.
    bool skipUnchanged = false;
};

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options);

// What UpdateKeys does once it holds the file and recovered it: the keys
// written, or the message to show instead (report says why). Platform
// failures throw PlatformError.
std::optional<std::string> WriteKeys(SaveTarget& file, std::span<const KeyValue> pairs,
                                     const UpdateOptions& options, UpdateReport& report);
bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options, UpdateReport& report);

} // namespace quenz

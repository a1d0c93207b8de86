#pragma once

#include "config/ConfigFile.h"
#include "platform/FileSave.h"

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
};

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options);
bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options, UpdateReport& report);

} // namespace quenz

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
};

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options);

} // namespace quenz

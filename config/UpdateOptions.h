#pragma once

#include "config/ConfigFile.h"
#include "platform/ReplacementFile.h"

#include <QByteArray>

namespace quenz {

// What UpdateKeys takes from its surroundings, open to tests.
struct UpdateOptions {
    // The locale's character set for a file without a byte-order mark; empty
    // for the process locale's.
    QByteArray charset;
    WriteSeams seams;
};

bool UpdateKeys(const std::filesystem::path& FName, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options);

} // namespace quenz

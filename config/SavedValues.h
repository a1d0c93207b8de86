#pragma once

#include "config/ConfigFile.h"
#include "platform/LineFile.h"
#include "platform/QuietRead.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// Told when the file holds no line for a value asked for; %1 is the key, or
// keys joined by ",".
inline constexpr std::string_view kSavedValueMissingMessage = "配置文件config.ini中没有找到%1项";

struct KeyReading {
    ReadState state = ReadState::Missing;
    // One entry per key asked for, in that order; empty where no line holds it.
    std::vector<std::optional<std::string>> values;
    // The platform's reason when the file is unreadable, for display.
    std::string error;
    // When it is missing or no file to read, the words a save gives for it
    // (QuietRead::reason); empty when the system failed.
    std::string reason;
    // Only the file's beginning was looked at (at most kQuietReadLimit
    // bytes; less when every key was found sooner): a key missing may lie
    // beyond it.
    bool cut = false;
};

// The values the file holds now for the keys, found by the updater's own key
// rule and read in the file's own encoding (charset: the locale's character
// set for a file without a byte-order mark; empty for the process locale's).
// The first line holding a key gives its value, blanks around it removed.
// Only the file's beginning is read (kQuietReadLimit), so a huge or growing
// file costs no more than a real one.
// The read takes no lease or lock and changes nothing, not even the access
// time where the file is ours, so the consuming program never notices it.
// A file a save holds for a moment is read again for up to wait.
KeyReading ReadKeys(const std::filesystem::path& path, std::span<const std::string> keys,
                    const std::string& charset = {},
                    std::chrono::milliseconds wait = kPassingReaderWait);

// What the file holds for the three keys the tool writes.
struct SavedValues {
    ReadState state = ReadState::Missing;
    std::optional<std::string> x0;
    std::optional<std::string> y0;
    std::optional<std::string> aivalue;
    std::string error;
    bool cut = false;
    std::string reason = {};
    // Set by a front end from recovery's verdict: the values are what a
    // killed save half wrote, and why the rollback could not run yet
    // (config/save/Save.h, S12). ReadSavedValues leaves it empty.
    std::string interrupted = {};
};

// The value of a line that holds a key, in the file's own encoding: what
// follows the first "=", without its line end and the blanks around it.
std::string KeyLineValue(std::string_view line, TextEncoding encoding, const std::string& charset);

SavedValues ReadSavedValues(const std::filesystem::path& path, const std::string& charset = {});

} // namespace quenz

#pragma once

#include "platform/MessageSink.h"

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenz {

// The messages the updater shows; %1 is the missing key, or keys joined by ",".
inline constexpr std::string_view kConfigUnavailableMessage =
    "配置文件config.ini不存在或者正在被使用";
inline constexpr std::string_view kConfigKeyMissingMessage =
    "配置文件config.ini中没有找到%1项，未保存!";

// data/config.ini in the running executable's folder, built afresh per call.
std::filesystem::path ConfigFilePath();

// True when nothing usable is at path: no file, a folder, a file that cannot
// be written, or one that another program holds open.
bool FileMissingOrLocked(const std::filesystem::path& path);

// How long a save gives a program that has the file open to let it go before
// it reports the file in use: a reader is done in milliseconds, and a save
// that met one would fail by chance.
inline constexpr std::chrono::milliseconds kPassingReaderWait{300};
// Between tries for a file in use: short beside a reader's open and close.
inline constexpr std::chrono::milliseconds kRetryPause{5};

// A key and the value to write for it, UTF-8.
using KeyValue = std::pair<std::string, std::string>;

// Rewrites every line of the file that holds one of the keys as key=value, in
// one read and one atomic write. All or nothing: when the file is unavailable
// or a key is held by no line, tells the sink once, writes nothing and returns
// false. Platform failures throw PlatformError with the text to show.
bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink);

// What an update learnt beyond the message its sink was told, in the user's
// words, for the saved-values line and standard error.
struct UpdateReport {
    // Why the file could not be saved when the sink was told
    // kConfigUnavailableMessage (for example read-only, held open by a named
    // program); empty when it was saved or no reason is known.
    std::string reason;
    // What the user hears once and the sink was already told, before the
    // update's own outcome: an interrupted save rolled back, something foreign
    // at the name of the save's copy.
    std::vector<std::string> notices;
    // Another program had the file open, or opened it during the save, and
    // it was left to them untouched: trying again may succeed.
    bool inUse = false;
    // The new bytes differ from the old: false when every key line already
    // read as it is written and no line end or mark would change either.
    bool changed = false;
    // What each key held before the save, from the first line holding it,
    // read as the saved values are; a key whose line is too long for a value
    // of ours is left out.
    std::vector<KeyValue> previous = {};
};

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, UpdateReport& report);
// wait: how long a file in use is tried again; zero refuses it at once.
bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, UpdateReport& report, std::chrono::milliseconds wait);

// Rolls back a save that was killed before it finished: when a complete copy
// of the old bytes is found beside the file (or in the user's state folder)
// with no live save holding it, its bytes go back into the file and the copy
// goes. Returns what the user must be told, empty when there was nothing to
// do. Every update does this first; a front end calls it at start-up.
std::vector<std::string> RecoverInterruptedSave(const std::filesystem::path& path);
// The same, and undone tells why a rollback that is due could not run (held
// open by a named program, read-only, the old bytes not put back): the file
// still holds what a killed save half wrote [config/save/Save.h, S12].
// Empty when none is due.
std::vector<std::string> RecoverInterruptedSave(const std::filesystem::path& path,
                                                std::string& undone);

// UpdateKeys with a single key.
bool UpdateKey(const std::filesystem::path& path, const std::string& key, const std::string& value,
               MessageSink& sink);

} // namespace quenz

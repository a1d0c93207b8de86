#pragma once

#include "platform/MessageSink.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

// A key and the value to write for it, UTF-8.
using KeyValue = std::pair<std::string, std::string>;

// Rewrites every line of the file that holds one of the keys as key=value, in
// one read and one atomic write. All or nothing: when the file is unavailable
// or a key is held by no line, tells the sink once, writes nothing and returns
// false. Platform failures throw PlatformError with the text to show.
bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink);

// UpdateKeys with a single key.
bool UpdateKey(const std::filesystem::path& path, const std::string& key, const std::string& value,
               MessageSink& sink);

} // namespace quenz

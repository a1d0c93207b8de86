#include "config/SavedValues.h"

#include "config/ConfigFile.h"
#include "platform/Charset.h"
#include "platform/LineFile.h"

#include <chrono>
#include <thread>

namespace quenz {

namespace {

// The keys within the file's first limit bytes.
KeyReading ReadKeysWithin(const std::filesystem::path& path, std::span<const std::string> keys,
                          const std::string& charset, std::size_t limit,
                          std::chrono::milliseconds wait)
{
    KeyReading reading;
    reading.values.resize(keys.size());
    // A save holds the file for milliseconds; a read that met one tries again.
    const auto until = std::chrono::steady_clock::now() + wait;
    QuietRead file = ReadFileQuietly(path, limit);
    while (file.busy && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kRetryPause);
        file = ReadFileQuietly(path, limit);
    }
    reading.state = file.state;
    if (file.state != ReadState::Read) {
        reading.error = file.error;
        reading.reason = file.reason;
        return reading;
    }
    reading.cut = file.cut;
    const std::string_view bytes = file.bytes;
    const TextEncoding encoding = DetectEncoding(bytes);
    const std::string set = charset.empty() ? LocaleCharset() : charset;
    std::vector<std::string> encodedKeys;
    encodedKeys.reserve(keys.size());
    for (const std::string& key : keys) {
        encodedKeys.push_back(EncodeText(key, encoding, set));
    }
    std::size_t unread = keys.size();
    LineCursor cursor(bytes, encoding);
    LineSpan line;
    while (unread > 0 && cursor.next(line)) {
        // The line the limit cut through is not all there.
        if (file.cut && line.next == bytes.size() && line.end == line.next)
            break;
        const std::string_view text = bytes.substr(line.begin, line.end - line.begin);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!reading.values[i] && LineHoldsKey(text, encodedKeys[i], encoding)) {
                reading.values[i] = KeyLineValue(text, encoding, set);
                --unread;
            }
        }
    }
    return reading;
}

} // namespace

std::string KeyLineValue(std::string_view line, TextEncoding encoding, const std::string& charset)
{
    const std::string text = DecodeText(line, encoding, charset);
    std::string_view value = std::string_view(text).substr(text.find('=') + 1);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && isBlank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && isBlank(value.back())) {
        value.remove_suffix(1);
    }
    return std::string(value);
}

KeyReading ReadKeys(const std::filesystem::path& path, std::span<const std::string> keys,
                    const std::string& charset, std::chrono::milliseconds wait)
{
    // Real files hold their keys in the first lines: a small read finds
    // them, and only a file that does not pays for the whole limit.
    constexpr std::size_t kFirstRead = 64 * 1024;
    KeyReading reading = ReadKeysWithin(path, keys, charset, kFirstRead, wait);
    const auto missing = [&] {
        for (const auto& value : reading.values) {
            if (!value)
                return true;
        }
        return false;
    };
    if (reading.cut && missing())
        reading = ReadKeysWithin(path, keys, charset, kQuietReadLimit, wait);
    return reading;
}

SavedValues ReadSavedValues(const std::filesystem::path& path, const std::string& charset)
{
    static const std::string kKeys[] = {"x0", "y0", "aivalue"};
    KeyReading reading = ReadKeys(path, kKeys, charset);
    return {reading.state,
            std::move(reading.values[0]),
            std::move(reading.values[1]),
            std::move(reading.values[2]),
            std::move(reading.error),
            reading.cut,
            std::move(reading.reason)};
}

} // namespace quenz

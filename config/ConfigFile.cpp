#include "config/ConfigFile.h"

#include "config/UpdateOptions.h"
#include "platform/Charset.h"
#include "platform/ErrorTexts.h"
#include "platform/FileSave.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quenz {

namespace {

struct EncodedPair {
    std::string key;
    std::string line; // key=value
    bool found = false;
};

// A line that holds a key, and which key.
struct Replacement {
    LineSpan line;
    std::size_t pair = 0;
};

// Writes the text with the replacements made and every line ended by CR LF.
// Runs of untouched lines that already end in CR LF go out in one piece, so a
// large file is not copied through memory line by line.
void WriteReplaced(ReplacementFile& out, std::string_view mark, std::string_view bytes,
                   TextEncoding encoding, const std::vector<Replacement>& replacements,
                   const std::vector<EncodedPair>& pairs, std::string_view crlf)
{
    out.write(mark);
    std::size_t nextReplacement = 0;
    std::size_t runBegin = ByteOrderMark(encoding).size(); // start of unwritten untouched bytes
    LineCursor cursor(bytes, encoding);
    LineSpan line;
    while (cursor.next(line)) {
        const bool replaced = nextReplacement < replacements.size() &&
                              replacements[nextReplacement].line.begin == line.begin;
        const bool endsInCrlf = bytes.substr(line.end, line.next - line.end) == crlf;
        if (!replaced && endsInCrlf) {
            continue;
        }
        out.write(bytes.substr(runBegin, line.begin - runBegin));
        if (replaced) {
            out.write(pairs[replacements[nextReplacement].pair].line);
            ++nextReplacement;
        } else {
            out.write(bytes.substr(line.begin, line.end - line.begin));
        }
        out.write(crlf);
        runBegin = line.next;
    }
    const std::string_view tail = cursor.tail();
    out.write(bytes.substr(runBegin, bytes.size() - tail.size() - runBegin));
    // An odd last byte of a UTF-16 file is no character, but it is the user's.
    out.write(tail);
}

} // namespace

std::filesystem::path ConfigFilePath()
{
    return ExecutableFolder() / "data" / "config.ini";
}

bool FileMissingOrLocked(const std::filesystem::path& path)
{
    return !FileReservation(path).held();
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options)
{
    std::optional<std::string> message;
    {
        FileReservation file(path, options.seams);
        if (!file.held()) {
            message = std::string(kConfigUnavailableMessage);
        } else {
            const std::string content = ReadReservedFile(file, ShownPath(path));
            const std::string_view bytes = content;
            const TextEncoding encoding = DetectEncoding(bytes);
            if (encoding == TextEncoding::Utf8Mark &&
                !IsStrictUtf8(bytes.substr(ByteOrderMark(encoding).size()))) {
                throw PlatformError(std::string(kNoMappingText));
            }
            const std::string charset = options.charset.empty() ? LocaleCharset() : options.charset;
            std::vector<EncodedPair> encoded;
            encoded.reserve(pairs.size());
            for (const auto& [key, value] : pairs) {
                encoded.push_back({EncodeText(key, encoding, charset),
                                   EncodeText(key + '=' + value, encoding, charset)});
            }

            std::vector<Replacement> replacements;
            LineCursor cursor(bytes, encoding);
            LineSpan line;
            while (cursor.next(line)) {
                const std::string_view text = bytes.substr(line.begin, line.end - line.begin);
                // A key given twice takes its last value.
                for (std::size_t i = encoded.size(); i-- > 0;) {
                    if (LineHoldsKey(text, encoded[i].key, encoding)) {
                        replacements.push_back({line, i});
                        break;
                    }
                }
            }
            for (const Replacement& r : replacements) {
                encoded[r.pair].found = true;
                for (std::size_t i = 0; i < encoded.size(); ++i) {
                    if (pairs[i].first == pairs[r.pair].first) {
                        encoded[i].found = true;
                    }
                }
            }
            std::vector<std::string_view> missing;
            std::string missingText;
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (!encoded[i].found &&
                    std::find(missing.begin(), missing.end(), pairs[i].first) == missing.end()) {
                    missingText += missing.empty() ? "" : ",";
                    missingText += pairs[i].first;
                    missing.push_back(pairs[i].first);
                }
            }
            if (!missing.empty()) {
                message = Format(kConfigKeyMissingMessage, {missingText});
            } else if (!replacements.empty()) {
                // Bytes that are no UTF-8 get no mark: the next save would
                // refuse the file as marked but invalid.
                const bool markAdded = encoding == TextEncoding::LocaleCharset &&
                                       CharsetWritesUtf8Mark(charset) && IsStrictUtf8(bytes);
                ReplacementFile out(file, bytes, ShownPath(path), options.seams);
                WriteReplaced(
                    out,
                    markAdded ? ByteOrderMark(TextEncoding::Utf8Mark) : ByteOrderMark(encoding),
                    bytes, encoding, replacements, encoded, EncodeText("\r\n", encoding, charset));
                if (!out.commit()) {
                    message = std::string(kConfigUnavailableMessage);
                }
            }
        }
    } // the lease is released before anyone is told
    if (message) {
        sink.showMessage(*message);
        return false;
    }
    return true;
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink)
{
    return UpdateKeys(path, pairs, sink, UpdateOptions{});
}

bool UpdateKey(const std::filesystem::path& path, const std::string& key, const std::string& value,
               MessageSink& sink)
{
    const KeyValue pair{key, value};
    return UpdateKeys(path, std::span(&pair, 1), sink);
}

} // namespace quenz

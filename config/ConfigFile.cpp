#include "config/ConfigFile.h"

#include "config/UpdateOptions.h"
#include "platform/FileReservation.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace quenz {

namespace {

struct EncodedPair {
    QByteArray key;
    QByteArray line; // key=value
    bool found = false;
};

// A line that holds a key, and which key.
struct Replacement {
    LineSpan line;
    std::size_t pair = 0;
};

// Writes the text with the replacements made and every line ended by CR LF.
// Runs of untouched lines that already end in CR LF go out straight from the
// mapping, so a large file is not copied through memory line by line.
void WriteReplaced(ReplacementFile& out, QByteArrayView bytes, TextEncoding encoding,
                   const std::vector<Replacement>& replacements,
                   const std::vector<EncodedPair>& pairs, QByteArrayView crlf)
{
    out.write(ByteOrderMark(encoding));
    std::size_t nextReplacement = 0;
    qsizetype runBegin = ByteOrderMark(encoding).size(); // start of unwritten untouched bytes
    LineCursor cursor(bytes, encoding);
    LineSpan line;
    while (cursor.next(line)) {
        const bool replaced = nextReplacement < replacements.size() &&
                              replacements[nextReplacement].line.begin == line.begin;
        const bool endsInCrlf = bytes.sliced(line.end, line.next - line.end) == crlf;
        if (!replaced && endsInCrlf) {
            continue;
        }
        out.write(bytes.sliced(runBegin, line.begin - runBegin));
        if (replaced) {
            out.write(pairs[replacements[nextReplacement].pair].line);
            ++nextReplacement;
        } else {
            out.write(bytes.sliced(line.begin, line.end - line.begin));
        }
        out.write(crlf);
        runBegin = line.next;
    }
    const QByteArrayView tail = cursor.tail();
    out.write(bytes.sliced(runBegin, bytes.size() - tail.size() - runBegin));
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

bool UpdateKeys(const std::filesystem::path& FName, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options)
{
    std::optional<QString> message;
    {
        FileReservation file(FName, options.seams);
        if (!file.held()) {
            message = kConfigUnavailableMessage;
        } else {
            const QByteArray content = ReadReservedFile(file, ShownPath(FName));
            const QByteArrayView bytes = content;
            const TextEncoding encoding = DetectEncoding(bytes);
            if (encoding == TextEncoding::Utf8Mark &&
                !IsStrictUtf8(bytes.sliced(ByteOrderMark(encoding).size()))) {
                throw PlatformError(kNoMappingText);
            }
            const QByteArray charset =
                options.charset.isEmpty() ? LocaleCharset() : options.charset;
            std::vector<EncodedPair> encoded;
            encoded.reserve(pairs.size());
            for (const auto& [key, value] : pairs) {
                encoded.push_back({EncodeText(key, encoding, charset),
                                   EncodeText(key + u'=' + value, encoding, charset)});
            }

            std::vector<Replacement> replacements;
            LineCursor cursor(bytes, encoding);
            LineSpan line;
            while (cursor.next(line)) {
                const QByteArrayView text = bytes.sliced(line.begin, line.end - line.begin);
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
            QStringList missing;
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (!encoded[i].found && !missing.contains(pairs[i].first)) {
                    missing << pairs[i].first;
                }
            }
            if (!missing.isEmpty()) {
                message = kConfigKeyMissingMessage.arg(missing.join(u','));
            } else if (!replacements.empty()) {
                ReplacementFile out(file, bytes, ShownPath(FName), options.seams);
                WriteReplaced(out, bytes, encoding, replacements, encoded,
                              EncodeText(QStringLiteral("\r\n"), encoding, charset));
                if (!out.commit()) {
                    message = kConfigUnavailableMessage;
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

bool UpdateKeys(const std::filesystem::path& FName, std::span<const KeyValue> pairs,
                MessageSink& sink)
{
    return UpdateKeys(FName, pairs, sink, UpdateOptions{});
}

bool rwiniFile(const std::filesystem::path& FName, const QString& str_f, const QString& str_g,
               MessageSink& sink)
{
    const KeyValue pair{str_f, str_g};
    return UpdateKeys(FName, std::span(&pair, 1), sink);
}

} // namespace quenz

#include "config/ConfigFile.h"

#include "config/KeyLines.h"
#include "config/SavedValues.h"
#include "config/UpdateOptions.h"
#include "config/save/Save.h"
#include "platform/Charset.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorTexts.h"
#include "platform/FileSave.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quenz {

namespace {

// One requested pair in the file's own encoding, at the same index as in pairs. found is set by
// the first pass.
struct EncodedPair {
    std::string key;
    std::string line; // key=value
    bool found = false;
};

// Bytes read at a time; a save holds this, the edits it found and a few
// small buffers, whatever the file's size.
constexpr std::size_t kReadBuffer = 1024 * 1024;
// Short runs of old bytes between edits go through memory, longer ones from
// file to file.
constexpr std::size_t kRunWindow = 64 * 1024;
// Edits the first pass keeps, per byte of the buffer; past them the second
// pass finds the rest again.
constexpr std::size_t kBufferBytesPerEdit = 64;
// The longest key line whose old value a save reports: far beyond any value
// of ours, and short enough to read again when the buffer moved past it.
constexpr std::int64_t kPreviousLineLimit = 4096;

} // namespace

std::filesystem::path ConfigFilePath()
{
    return ExecutableFolder() / "data" / "config.ini";
}

bool FileMissingOrLocked(const std::filesystem::path& path)
{
    // The reservation is a temporary that ends with this statement, so the answer may be out of
    // date at once. UpdateKeys therefore makes its own reservation instead of relying on this one.
    return !FileReservation(path).held();
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options)
{
    // The report is dropped here, but its notices have still gone to the sink; only the reason for
    // an unavailable file is lost to the caller.
    UpdateReport report;
    return UpdateKeys(path, pairs, sink, options, report);
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, UpdateReport& report)
{
    return UpdateKeys(path, pairs, sink, UpdateOptions{}, report);
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, UpdateReport& report, std::chrono::milliseconds wait)
{
    UpdateOptions options;
    options.wait = wait;
    return UpdateKeys(path, pairs, sink, options, report);
}

std::vector<std::string> RecoverInterruptedSave(const std::filesystem::path& path)
{
    std::string undone;
    return RecoverInterruptedSave(path, undone);
}

std::vector<std::string> RecoverInterruptedSave(const std::filesystem::path& path,
                                                std::string& undone)
{
    undone.clear();
    std::vector<std::string> notices;
    FileReservation file(path);
    if (file.held()) {
        // Still due after this: another program took the file meanwhile.
        std::string why = std::string(kHeldOpenReason);
        try {
            notices = RollBackInterruptedSave(file);
        } catch (const PlatformError& error) {
            // At start-up nobody else would say it; the copy stays for the next try.
            notices = {std::string(kCopyNotPutBackNotice) + error.text()};
            why = error.reason().empty() ? ErrorReportText(error.text()) : error.reason();
        }
        if (std::string refusal = MarkedCopyRefusal(file); !refusal.empty())
            undone = std::move(refusal); // [S13]
        else if (RollBackDue(file))      // [S12]
            undone = why;
        return notices;
    }
    // Nothing a save could have left, or a live save that rolls back itself.
    const Availability kind = file.availability();
    if (kind == Availability::Missing || kind == Availability::NotRegular ||
        kind == Availability::LinkRefused || file.reason() == kBeingSavedReason)
        return notices;
    const std::string why = file.reason();
    file.release();
    FileReservation look(path, LookOnly{});
    if (RollBackDue(look)) // [S12]
        undone = why;
    return notices;
}

std::optional<std::string> WriteKeys(SaveTarget& file, std::span<const KeyValue> pairs,
                                     const UpdateOptions& options, UpdateReport& report)
{
    const ReadAt readFile = [&](std::int64_t offset, std::span<char> into) {
        const std::optional<std::size_t> got = file.file().readAt(std::uint64_t(offset), into);
        if (!got)
            throw PlatformError(CannotOpenFileText(file.shownPath(), file.folder().errorText()));
        return *got;
    };
    char head[3];
    const TextEncoding encoding = DetectEncoding(std::string_view(head, readFile(0, head)));
    const std::string charset = options.charset.empty() ? LocaleCharset() : options.charset;
    std::vector<EncodedPair> encoded;
    encoded.reserve(pairs.size());
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    for (const auto& [key, value] : pairs) {
        encoded.push_back(
            {EncodeText(key, encoding, charset), EncodeText(key + '=' + value, encoding, charset)});
        keys.push_back(encoded.back().key);
        lines.push_back(encoded.back().line);
    }
    const std::string crlf = EncodeText("\r\n", encoding, charset);

    // First pass: which keys the file holds and whether its text is
    // what its mark says, before anything is written. It keeps the
    // edits it found while they fit; the second pass finds the rest
    // again.
    const std::size_t bufferSize =
        options.bufferSize != 0 ? std::max<std::size_t>(options.bufferSize, 16) : kReadBuffer;
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    KeyLineScanner scanner(encoding, keys, crlf, std::span(buffer.get(), bufferSize));
    const auto start = std::int64_t(ByteOrderMark(encoding).size());
    const bool checkUtf8 =
        encoding == TextEncoding::Utf8Mark ||
        (encoding == TextEncoding::LocaleCharset && CharsetWritesUtf8Mark(charset));
    Utf8Check utf8;
    std::vector<LineEdit> edits;
    const std::size_t editsKept = std::max<std::size_t>(bufferSize / kBufferBytesPerEdit, 1);
    std::optional<std::int64_t> findAgainFrom;
    bool replaced = false;
    bool changed = false;
    // Old bytes of an edit, from the scanner's buffer while it still holds
    // them: only lines of a value's size are ever asked for.
    std::string oldBytes;
    const auto readOld = [&](std::int64_t from, std::int64_t to) -> std::string_view {
        if (const auto held = scanner.held(from, to))
            return *held;
        oldBytes.resize(std::size_t(to - from));
        oldBytes.resize(readFile(from, oldBytes));
        return oldBytes;
    };
    const std::int64_t oldSize = scanner.scan(
        readFile, start,
        [&](const LineEdit& edit) {
            const std::string_view line =
                edit.pair != kLineEndOnly ? std::string_view(lines[edit.pair]) : "";
            const auto newLength = std::int64_t(line.size() + crlf.size());
            const auto oldLength = edit.to - edit.from;
            // An edit of another length changes the file; one of the same
            // length only when its bytes differ. The first line of a key
            // also tells what the key held.
            const bool first = edit.pair != kLineEndOnly && !encoded[edit.pair].found;
            if ((first && oldLength <= kPreviousLineLimit) ||
                (!changed && oldLength == newLength)) {
                const std::string_view old = readOld(edit.from, edit.to);
                changed = changed || old.substr(0, line.size()) != line ||
                          old.substr(std::min(line.size(), old.size())) != crlf;
                if (first && oldLength <= kPreviousLineLimit)
                    report.previous.emplace_back(pairs[edit.pair].first,
                                                 KeyLineValue(old, encoding, charset));
            } else {
                changed = true;
            }
            if (edit.pair != kLineEndOnly) {
                replaced = true;
                encoded[edit.pair].found = true;
                for (std::size_t i = 0; i < encoded.size(); ++i) {
                    if (pairs[i].first == pairs[edit.pair].first) {
                        encoded[i].found = true;
                    }
                }
            }
            if (findAgainFrom) {
                return;
            }
            if (edits.size() < editsKept) {
                edits.push_back(edit);
            } else {
                findAgainFrom = edit.line;
            }
        },
        checkUtf8 ? &utf8 : nullptr);
    if (encoding == TextEncoding::Utf8Mark && !utf8.valid()) {
        throw PlatformError(std::string(kNoMappingText));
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
    if (!missing.empty())
        return Format(kConfigKeyMissingMessage, {missingText});
    // Bytes that are no UTF-8 get no mark: the next save would refuse the
    // file as marked but invalid.
    const bool markAdded =
        encoding == TextEncoding::LocaleCharset && CharsetWritesUtf8Mark(charset) && utf8.valid();
    report.changed = replaced && (changed || markAdded);
    if (replaced && (report.changed || !options.skipUnchanged)) {
        ReplacementFile out(file, std::uint64_t(oldSize));
        out.write(markAdded ? ByteOrderMark(TextEncoding::Utf8Mark) : ByteOrderMark(encoding));
        const std::size_t windowSize = std::min(bufferSize, kRunWindow);
        const auto window = std::make_unique_for_overwrite<char[]>(windowSize);
        EditWriter writer(out, start, lines, crlf, std::span(window.get(), windowSize));
        for (const LineEdit& edit : edits) {
            writer.apply(edit);
        }
        if (findAgainFrom) {
            scanner.scan([&out](std::int64_t offset,
                                std::span<char> into) { return out.readOld(offset, into); },
                         *findAgainFrom,
                         [&](const LineEdit& edit) { writer.apply(edit, &scanner); });
        }
        writer.finish(oldSize);
        const bool committed = out.commit();
        // The commit may have something to say too.
        report.notices.insert(report.notices.end(), out.notices().begin(), out.notices().end());
        if (!committed) {
            report.inUse = out.refusal().empty();
            report.reason = out.refusal().empty() ? std::string(kHeldOpenReason) : out.refusal();
            return std::string(kConfigUnavailableMessage);
        }
    }
    return std::nullopt;
}

bool UpdateKeys(const std::filesystem::path& path, std::span<const KeyValue> pairs,
                MessageSink& sink, const UpdateOptions& options, UpdateReport& report)
{
    report = UpdateReport{};
    std::optional<std::string> message;
    // A file another program has open is tried again until the wait is over:
    // a reader lets it go in milliseconds, and one that opens it during the
    // save breaks our lease and so is given way to, the file untouched.
    const auto until = std::chrono::steady_clock::now() + options.wait;
    for (;;) {
        UpdateReport attempt;
        {
            FileReservation file(path, options.seams);
            if (file.held())
                attempt.notices = RollBackInterruptedSave(file);
            // Even a save that would change nothing says the file is torn [S13].
            const std::string marked = file.held() ? MarkedCopyRefusal(file) : std::string();
            if (!file.held()) {
                message = std::string(kConfigUnavailableMessage);
                attempt.reason = file.reason();
                attempt.inUse = file.availability() == Availability::InUse;
            } else if (!marked.empty()) {
                message = std::string(kConfigUnavailableMessage);
                attempt.reason = marked;
            } else {
                message = WriteKeys(file, pairs, options, attempt);
            }
        } // the lease is released before anyone is told, or the next try
        for (std::string& notice : attempt.notices) {
            if (std::find(report.notices.begin(), report.notices.end(), notice) ==
                report.notices.end())
                report.notices.push_back(std::move(notice));
        }
        report.reason = std::move(attempt.reason);
        report.inUse = attempt.inUse;
        report.changed = attempt.changed;
        report.previous = std::move(attempt.previous);
        if (!message || !report.inUse || std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(kRetryPause);
    }
    for (const std::string& notice : report.notices)
        sink.showMessage(notice);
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
    // A named local, because the span only points at the pair and it must live until the update
    // returns.
    const KeyValue pair{key, value};
    return UpdateKeys(path, std::span(&pair, 1), sink);
}

} // namespace quenz

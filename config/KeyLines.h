#pragma once

// Finding the lines that hold keys in a file read piece by piece through a
// fixed buffer, and writing the file again with those lines replaced, so a
// save costs the same memory whatever the file's size.

#include "config/save/Save.h"
#include "platform/LineFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// Fills into with the file's bytes from offset; fewer only at the end.
using ReadAt = std::function<std::size_t(std::int64_t offset, std::span<char> into)>;

// Whether bytes given piece by piece, cut anywhere, are well-formed UTF-8
// as a whole.
class Utf8Check {
public:
    void feed(std::string_view bytes);
    bool valid() const { return valid_ && pendingSize_ == 0; }

private:
    bool valid_ = true;
    char pending_[4] = {}; // a sequence cut by the end of the last piece
    std::size_t pendingSize_ = 0;
};

// What a save changes in the old bytes: [from, to) gives way to the line of
// the pair with that index and a line end, or, for kLineEndOnly, to a line
// end alone (a line that does not end in CR LF).
inline constexpr std::size_t kLineEndOnly = std::size_t(-1);
struct LineEdit {
    std::int64_t line = 0; // where the line begins
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::size_t pair = kLineEndOnly;
};

// Walks the lines as LineCursor does, cut at CR LF, lone CR and lone LF, and
// tells which of them hold a key as LineHoldsKey does (a key given twice:
// the last). Lines longer than the buffer are followed piece by piece.
class KeyLineScanner {
public:
    // keys and crlf in the file's encoding; buffer: at least 16 bytes.
    KeyLineScanner(TextEncoding encoding, std::vector<std::string> keys, std::string_view crlf,
                   std::span<char> buffer);

    // Reads from start, a line's beginning, to the end, and tells onEdit
    // every edit in file order; check, when given, sees every byte read.
    // Returns where the bytes ended.
    std::int64_t scan(const ReadAt& read, std::int64_t start,
                      const std::function<void(const LineEdit&)>& onEdit,
                      Utf8Check* check = nullptr);

    // Bytes [from, to) of the file when the buffer still holds them.
    std::optional<std::string_view> held(std::int64_t from, std::int64_t to) const;

private:
    enum class Phase : unsigned char { Leading, InKey, Trailing, Holds, Not };
    struct KeyState {
        Phase phase = Phase::Leading;
        std::size_t matched = 0; // bytes of the key seen
    };

    char16_t unitAt(const char* at) const;
    std::int64_t findLineEnd(std::int64_t from, std::int64_t to);
    void startLine();
    void feed(std::int64_t from, std::int64_t to);
    void feedKey(KeyState& state, const std::string& key, const char* data, std::size_t size);
    std::size_t heldKey() const;
    const char* at(std::int64_t offset) const { return buffer_.data() + (offset - windowAt_); }

    std::size_t unit_;
    bool bigEndian_;
    bool crlfKept_; // a CR LF line end is the line end a save writes
    std::vector<std::string> keys_;
    std::vector<KeyState> states_;
    std::size_t undecided_ = 0;
    bool lineStarts_ = true; // nothing of the line was looked at yet
    std::span<char> buffer_;
    std::int64_t windowAt_ = 0; // the file offset of buffer_[0]
    std::size_t windowSize_ = 0;
};

// Writes the new content into out as a save does: the old bytes with the
// edits made. Runs of old bytes go from file to file when long, through
// memory when short.
class EditWriter {
public:
    // start: the first old byte after the byte-order mark; lines: each pair's
    // key=value in the file's encoding; window: a buffer for short runs.
    EditWriter(ReplacementFile& out, std::int64_t start, std::span<const std::string> lines,
               std::string_view crlf, std::span<char> window);

    // held, when given, may still hold the old bytes before the edit.
    void apply(const LineEdit& edit, const KeyLineScanner* held = nullptr);
    // The old bytes after the last edit, up to end.
    void finish(std::int64_t end);

private:
    void copyTo(std::int64_t to, const KeyLineScanner* held);

    ReplacementFile& out_;
    std::int64_t done_; // old bytes before this are written or replaced
    std::span<const std::string> lines_;
    std::string_view crlf_;
    std::span<char> window_;
    std::int64_t windowAt_ = 0;
    std::size_t windowSize_ = 0;
};

} // namespace quenz

#include "config/KeyLines.h"

#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quenz {

namespace {

// Bytes of the sequence a UTF-8 lead byte starts; 1 for a byte that starts
// none, which the check then refuses on its own.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    return 1;
}

// The first CR or LF byte in [begin, end), or end. Eight bytes at a time:
// most lines are short, and two searches of the library per line cost more
// than the line.
const char* FindCrOrLf(const char* begin, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        for (; end - begin >= 8; begin += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, begin, 8);
            const std::uint64_t lf = word ^ (kOnes * '\n');
            const std::uint64_t cr = word ^ (kOnes * '\r');
            // A zero byte in lf or cr sets its high bit; bits above the
            // lowest may be false, the lowest never is.
            const std::uint64_t found =
                ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
            if (found != 0)
                return begin + std::countr_zero(found) / 8;
        }
    }
    for (; begin < end; ++begin) {
        if (*begin == '\n' || *begin == '\r')
            return begin;
    }
    return end;
}

std::string CrLfUnits(std::size_t unit, bool bigEndian)
{
    if (unit == 1)
        return "\r\n";
    return bigEndian ? std::string("\0\r\0\n", 4) : std::string("\r\0\n\0", 4);
}

} // namespace

void Utf8Check::feed(std::string_view bytes)
{
    if (!valid_)
        return;
    if (pendingSize_ > 0) {
        const std::size_t need = SequenceLength(static_cast<unsigned char>(pending_[0]));
        while (pendingSize_ < need && !bytes.empty()) {
            pending_[pendingSize_++] = bytes.front();
            bytes.remove_prefix(1);
        }
        if (pendingSize_ < need)
            return;
        valid_ = IsStrictUtf8(std::string_view(pending_, pendingSize_));
        pendingSize_ = 0;
        if (!valid_)
            return;
    }
    // A sequence cut by the piece's end waits for the next piece; whatever
    // comes before its lead byte is whole on its own.
    std::size_t cut = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (byte < 0x80)
            break;
        if (byte >= 0xC0) {
            if (SequenceLength(byte) > back)
                cut = bytes.size() - back;
            break;
        }
    }
    valid_ = IsStrictUtf8(bytes.substr(0, cut));
    pendingSize_ = bytes.size() - cut;
    std::memcpy(pending_, bytes.data() + cut, pendingSize_);
}

KeyLineScanner::KeyLineScanner(TextEncoding encoding, std::vector<std::string> keys,
                               std::string_view crlf, std::span<char> buffer)
    : unit_(UnitSize(encoding)), bigEndian_(encoding == TextEncoding::Utf16BE),
      crlfKept_(crlf == CrLfUnits(unit_, bigEndian_)), keys_(std::move(keys)),
      states_(keys_.size()), buffer_(buffer)
{
}

char16_t KeyLineScanner::unitAt(const char* at) const
{
    const auto first = static_cast<unsigned char>(at[0]);
    if (unit_ == 1)
        return first;
    const auto second = static_cast<unsigned char>(at[1]);
    return bigEndian_ ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
}

// The first CR or LF in [from, to), or to.
std::int64_t KeyLineScanner::findLineEnd(std::int64_t from, std::int64_t to)
{
    if (unit_ == 1) {
        const char* begin = at(from);
        return from + (FindCrOrLf(begin, begin + (to - from)) - begin);
    }
    for (std::int64_t offset = from; offset < to; offset += 2) {
        const char16_t unit = unitAt(at(offset));
        if (unit == u'\r' || unit == u'\n')
            return offset;
    }
    return to;
}

void KeyLineScanner::startLine()
{
    std::fill(states_.begin(), states_.end(), KeyState{});
    undecided_ = states_.size();
    lineStarts_ = true;
}

void KeyLineScanner::feed(std::int64_t from, std::int64_t to)
{
    if (undecided_ == 0 || from >= to)
        return;
    if (lineStarts_) {
        // Most lines start with neither a blank nor any key's first unit:
        // they are settled by one look.
        lineStarts_ = false;
        const char* line = at(from);
        const char16_t first = unitAt(line);
        if (first != u' ' && first != u'\t' &&
            std::none_of(keys_.begin(), keys_.end(), [&](const std::string& key) {
                return key.size() < unit_ ||
                       (key[0] == line[0] && (unit_ == 1 || key[1] == line[1]));
            })) {
            std::fill(states_.begin(), states_.end(), KeyState{Phase::Not, 0});
            undecided_ = 0;
            return;
        }
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (states_[i].phase != Phase::Holds && states_[i].phase != Phase::Not)
            feedKey(states_[i], keys_[i], at(from), std::size_t(to - from));
    }
}

// Follows LineHoldsKey through one more piece of the line: blanks or tabs,
// the key, blanks or tabs, "=".
void KeyLineScanner::feedKey(KeyState& state, const std::string& key, const char* data,
                             std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        switch (state.phase) {
        case Phase::Leading: {
            const char16_t unit = unitAt(data + i);
            if (unit == u' ' || unit == u'\t') {
                i += unit_;
            } else {
                state.phase = Phase::InKey;
            }
            break;
        }
        case Phase::InKey: {
            if (state.matched == key.size()) {
                state.phase = Phase::Trailing;
                break;
            }
            const std::size_t n = std::min(key.size() - state.matched, size - i);
            if (std::memcmp(data + i, key.data() + state.matched, n) != 0) {
                state.phase = Phase::Not;
                --undecided_;
                return;
            }
            state.matched += n;
            i += n;
            break;
        }
        case Phase::Trailing: {
            const char16_t unit = unitAt(data + i);
            if (unit == u' ' || unit == u'\t') {
                i += unit_;
                break;
            }
            state.phase = unit == u'=' ? Phase::Holds : Phase::Not;
            --undecided_;
            return;
        }
        case Phase::Holds:
        case Phase::Not:
            return;
        }
    }
}

std::size_t KeyLineScanner::heldKey() const
{
    for (std::size_t i = states_.size(); i-- > 0;) {
        if (states_[i].phase == Phase::Holds)
            return i;
    }
    return kLineEndOnly;
}

std::int64_t KeyLineScanner::scan(const ReadAt& read, std::int64_t start,
                                  const std::function<void(const LineEdit&)>& onEdit,
                                  Utf8Check* check)
{
    windowAt_ = start;
    windowSize_ = 0;
    bool atEnd = false;
    std::int64_t pos = start; // the first byte not yet looked at
    std::int64_t lineBegin = start;
    // Keeps what is not yet looked at and reads after it.
    auto fill = [&] {
        const auto keep = std::size_t(windowAt_ + std::int64_t(windowSize_) - pos);
        std::memmove(buffer_.data(), at(pos), keep);
        windowAt_ = pos;
        windowSize_ = keep;
        const std::span<char> rest = buffer_.subspan(keep);
        const std::size_t got = read(pos + std::int64_t(keep), rest);
        if (check != nullptr)
            check->feed(std::string_view(rest.data(), got));
        windowSize_ += got;
        atEnd = got < rest.size();
    };
    auto endLine = [&](std::int64_t end, std::int64_t next, bool crlf) {
        const std::size_t key = heldKey();
        if (key != kLineEndOnly) {
            onEdit({lineBegin, lineBegin, next, key});
        } else if (!crlf || !crlfKept_) {
            onEdit({lineBegin, end, next, kLineEndOnly});
        }
        pos = lineBegin = next;
        startLine();
    };
    fill();
    startLine();
    const auto unit = std::int64_t(unit_);
    for (;;) {
        const std::int64_t windowEnd = windowAt_ + std::int64_t(windowSize_);
        // Whole units only: in UTF-16 a last odd byte belongs to no line.
        const std::int64_t unitsEnd = unit == 1 ? windowEnd : pos + ((windowEnd - pos) & ~1);
        const std::int64_t end = findLineEnd(pos, unitsEnd);
        if (end < unitsEnd) {
            const bool cr = unitAt(at(end)) == u'\r';
            if (cr && end + unit == unitsEnd && !atEnd) {
                // CR LF or a lone CR: the next piece tells.
                feed(pos, end);
                pos = end;
                fill();
                continue;
            }
            const bool crlf = cr && end + unit < unitsEnd && unitAt(at(end + unit)) == u'\n';
            feed(pos, end);
            endLine(end, end + (crlf ? 2 : 1) * unit, crlf);
            continue;
        }
        if (atEnd) {
            if (lineBegin < unitsEnd) {
                feed(pos, unitsEnd);
                endLine(unitsEnd, unitsEnd, false);
            }
            return windowEnd;
        }
        feed(pos, unitsEnd);
        pos = unitsEnd;
        fill();
    }
}

std::optional<std::string_view> KeyLineScanner::held(std::int64_t from, std::int64_t to) const
{
    if (from < windowAt_ || to > windowAt_ + std::int64_t(windowSize_) || from > to)
        return std::nullopt;
    return std::string_view(at(from), std::size_t(to - from));
}

EditWriter::EditWriter(ReplacementFile& out, std::int64_t start, std::span<const std::string> lines,
                       std::string_view crlf, std::span<char> window)
    : out_(out), done_(start), lines_(lines), crlf_(crlf), window_(window)
{
}

void EditWriter::apply(const LineEdit& edit, const KeyLineScanner* held)
{
    copyTo(edit.from, held);
    if (edit.pair != kLineEndOnly)
        out_.write(lines_[edit.pair]);
    out_.write(crlf_);
    done_ = edit.to;
}

void EditWriter::finish(std::int64_t end)
{
    copyTo(end, nullptr);
}

void EditWriter::copyTo(std::int64_t to, const KeyLineScanner* held)
{
    if (to <= done_)
        return;
    const std::int64_t length = to - done_;
    if (length > std::int64_t(window_.size())) {
        out_.copyRange(done_, length);
    } else if (const auto bytes = held != nullptr ? held->held(done_, to) : std::nullopt) {
        out_.write(*bytes);
    } else {
        if (done_ < windowAt_ || to > windowAt_ + std::int64_t(windowSize_)) {
            windowAt_ = done_;
            windowSize_ = out_.readOld(done_, window_);
        }
        // Fewer old bytes than before: the file changed, and the save gives way.
        const std::int64_t available = std::min(to, windowAt_ + std::int64_t(windowSize_));
        if (available > done_)
            out_.write(std::string_view(window_.data() + (done_ - windowAt_),
                                        std::size_t(available - done_)));
    }
    done_ = to;
}

} // namespace quenz

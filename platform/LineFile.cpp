/*
 * Detects how a text file is encoded, finds its lines without decoding them, and converts text
 * both ways. The encoding from DetectEncoding steers the rest: LineCursor skips the mark and gives
 * each line as byte offsets into the original buffer, LineHoldsKey tests a line's raw bytes, and
 * DecodeText and EncodeText convert. Encoding is strict and throws, while decoding is lossy, so
 * decoded text need not encode back to the same bytes.
 */
#include "platform/LineFile.h"

#include "platform/Charset.h"
#include "platform/ErrorTexts.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace quenz {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

std::string Utf16Bytes(std::u16string_view units, bool bigEndian)
{
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd last byte is dropped, since a unit needs two.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        // Read as unsigned, because a signed 8C would extend to FFFFFF8C and overwrite the other
        // half; big-endian 4E 8C must give 0x4E8C.
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units += bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    return units;
}

} // namespace

TextEncoding DetectEncoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Mark))
        return TextEncoding::Utf8Mark;
    if (bytes.starts_with(kUtf16LEMark))
        return TextEncoding::Utf16LE;
    if (bytes.starts_with(kUtf16BEMark))
        return TextEncoding::Utf16BE;
    return TextEncoding::LocaleCharset;
}

std::string_view ByteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Mark:
        return kUtf8Mark;
    case TextEncoding::Utf16LE:
        return kUtf16LEMark;
    case TextEncoding::Utf16BE:
        return kUtf16BEMark;
    case TextEncoding::LocaleCharset:
        // No mark, so the empty result also makes LineCursor start at offset 0.
        break;
    }
    return {};
}

std::size_t UnitSize(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
}

std::string EncodeText(std::string_view text, TextEncoding encoding, std::string_view charset)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const auto units = Utf16FromUtf8(text);
        if (!units)
            throw PlatformError(std::string(kNoMappingText));
        return Utf16Bytes(*units, encoding == TextEncoding::Utf16BE);
    }
    case TextEncoding::Utf8Mark:
    case TextEncoding::LocaleCharset:
        break;
    }
    // The text is UTF-8 already, so it is only checked and returned unchanged. No mark is added
    // here; ByteOrderMark supplies it separately.
    if (encoding == TextEncoding::Utf8Mark || IsUtf8Charset(charset)) {
        if (!IsStrictUtf8(text))
            throw PlatformError(std::string(kNoMappingText));
        return std::string(text);
    }
    return EncodeInCharset(text, charset);
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding, std::string_view charset)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return Utf8FromUtf16Lossy(Utf16Units(bytes, encoding == TextEncoding::Utf16BE));
    case TextEncoding::Utf8Mark:
        return Utf8Lossy(bytes);
    case TextEncoding::LocaleCharset:
        break;
    }
    if (IsUtf8Charset(charset))
        return Utf8Lossy(bytes);
    return DecodeFromCharset(bytes, charset);
}

LineCursor::LineCursor(std::string_view bytes, TextEncoding encoding)
    : bytes_(bytes), bigEndian_(encoding == TextEncoding::Utf16BE), unitSize_(UnitSize(encoding)),
      pos_(ByteOrderMark(encoding).size())
{
    // A buffer shorter than the mark would otherwise make the subtraction below wrap around.
    pos_ = std::min(pos_, bytes.size());
    // Counts whole units only: 7 bytes of UTF-16 with a mark give 2 + 5 / 2 * 2 = 6, so the stray
    // last byte belongs to no line and unitAt stays inside the buffer.
    unitsEnd_ = pos_ + (bytes.size() - pos_) / unitSize_ * unitSize_;
}

bool LineCursor::next(LineSpan& line)
{
    // A line end at the very end starts no further line: "a\n" is one line, not two.
    if (pos_ >= unitsEnd_) {
        return false;
    }
    return unitSize_ == 1 ? nextBytes(line) : nextUnits(line);
}

bool LineCursor::nextBytes(LineSpan& line)
{
    const char* data = bytes_.data();
    // The LF found is remembered until the cursor has passed it, so a file with only CRs is not
    // searched to its end again for each line.
    if (!lfKnown_ || nextLf_ < pos_) {
        lfKnown_ = true;
        const void* lf = std::memchr(data + pos_, '\n', size_t(unitsEnd_ - pos_));
        nextLf_ = lf != nullptr ? static_cast<const char*>(lf) - data : unitsEnd_;
    }
    line.begin = pos_;
    const void* cr = std::memchr(data + pos_, '\r', size_t(nextLf_ - pos_));
    if (cr != nullptr) {
        line.end = static_cast<const char*>(cr) - data;
        // nextLf_ equals unitsEnd_ when no LF is left, so a CR in the last byte must not count as
        // CRLF, or next would land past the end. In "a\r\nb", end is 1 and next is 3.
        const bool crlf = line.end + 1 == nextLf_ && nextLf_ < unitsEnd_;
        line.next = line.end + (crlf ? 2 : 1);
    } else {
        line.end = nextLf_;
        line.next = std::min(nextLf_ + 1, unitsEnd_);
    }
    pos_ = line.next;
    return true;
}

char16_t LineCursor::unitAt(std::size_t offset) const
{
    const auto first = static_cast<unsigned char>(bytes_[offset]);
    const auto second = static_cast<unsigned char>(bytes_[offset + 1]);
    return bigEndian_ ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
}

bool LineCursor::nextUnits(LineSpan& line)
{
    line.begin = pos_;
    std::size_t at = pos_;
    // Whole units are compared, since a 0A byte may be half of another character, as in U+010A.
    while (at < unitsEnd_ && unitAt(at) != u'\r' && unitAt(at) != u'\n') {
        at += 2;
    }
    line.end = at;
    if (at == unitsEnd_) {
        line.next = at;
    } else if (unitAt(at) == u'\r' && at + 2 < unitsEnd_ && unitAt(at + 2) == u'\n') {
        line.next = at + 4;
    } else {
        line.next = at + 2;
    }
    pos_ = line.next;
    return true;
}

// The key is compared byte for byte, so it must already be in the line's encoding, without a mark,
// and its case counts.
bool LineHoldsKey(std::string_view line, std::string_view key, TextEncoding encoding)
{
    const std::size_t unit = UnitSize(encoding);
    const bool bigEndian = encoding == TextEncoding::Utf16BE;
    auto unitAt = [&](std::size_t offset) -> char16_t {
        const auto first = static_cast<unsigned char>(line[offset]);
        if (unit == 1) {
            return first;
        }
        const auto second = static_cast<unsigned char>(line[offset + 1]);
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    auto skipBlanks = [&](std::size_t at) {
        while (at + unit <= line.size() && (unitAt(at) == u' ' || unitAt(at) == u'\t')) {
            at += unit;
        }
        return at;
    };
    std::size_t at = skipBlanks(0);
    // skipBlanks never goes past the line's size, so this subtraction cannot wrap.
    if (line.size() - at < key.size() ||
        (!key.empty() && std::memcmp(line.data() + at, key.data(), size_t(key.size())) != 0)) {
        return false;
    }
    // Blanks may stand before "=", so " Name = x" holds "Name", while "Names=x" fails at the "s".
    at = skipBlanks(at + key.size());
    return at + unit <= line.size() && unitAt(at) == u'=';
}

} // namespace quenz

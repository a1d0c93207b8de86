#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenz {

// How a text file is encoded, told by its leading bytes. A file without a
// byte-order mark is in the locale's character set.
enum class TextEncoding { LocaleCharset, Utf8Mark, Utf16LE, Utf16BE };

TextEncoding DetectEncoding(std::string_view bytes);
std::string_view ByteOrderMark(TextEncoding encoding);
// Bytes per code unit: 2 for UTF-16, else 1. Lines are cut at code units.
std::size_t UnitSize(TextEncoding encoding);

// UTF-8 text in the given encoding (charset names the locale's set, see
// Charset.h), without a byte-order mark. Throws PlatformError(kNoMappingText)
// when a character has no form there.
std::string EncodeText(std::string_view text, TextEncoding encoding, std::string_view charset);

// bytes (without a byte-order mark) as UTF-8 text, for showing: a byte
// sequence with no meaning becomes U+FFFD rather than failing.
std::string DecodeText(std::string_view bytes, TextEncoding encoding, std::string_view charset);

// One line of a text: its content [begin, end) and its line end [end, next),
// as byte offsets. The line end is empty for a last line without one.
struct LineSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

// Walks the lines of a text after its byte-order mark, cut at CR LF, lone CR
// and lone LF. A line end at the very end adds no empty line; a text holding
// nothing but a mark has no lines. In UTF-16 an odd last byte belongs to no
// line; tail() gives it.
class LineCursor {
public:
    LineCursor(std::string_view bytes, TextEncoding encoding);

    bool next(LineSpan& line);
    // Bytes after the last line: an odd byte of a UTF-16 text, or nothing.
    std::string_view tail() const { return bytes_.substr(unitsEnd_); }

private:
    bool nextBytes(LineSpan& line);
    bool nextUnits(LineSpan& line);
    char16_t unitAt(std::size_t offset) const;

    std::string_view bytes_;
    bool bigEndian_ = false;
    std::size_t unitSize_ = 1;
    std::size_t pos_ = 0;
    std::size_t unitsEnd_ = 0;
    std::size_t nextLf_ = 0; // the next LF byte of a single-byte text
    bool lfKnown_ = false;
};

// True when the line, in its file's encoding, holds the key: optional blanks or
// tabs, the key (already in that encoding), optional blanks or tabs, then "=".
bool LineHoldsKey(std::string_view line, std::string_view key, TextEncoding encoding);

} // namespace quenz

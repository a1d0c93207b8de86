#pragma once

#include "platform/OsErrorText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quenz {

class FileReservation;

// The platform error texts of reading and writing a text file, beside the
// file ones of OsErrorText.h.
inline const QString kNoMappingText = QStringLiteral(
    "No mapping for the Unicode character exists in the target multi-byte code page");
inline const QString kStreamWriteErrorText = QStringLiteral("Stream write error");

// How a text file is encoded, told by its leading bytes. A file without a
// byte-order mark is in the locale's character set.
enum class TextEncoding { LocaleCharset, Utf8Mark, Utf16LE, Utf16BE };

TextEncoding DetectEncoding(QByteArrayView bytes);
QByteArrayView ByteOrderMark(TextEncoding encoding);
// Bytes per code unit: 2 for UTF-16, else 1. Lines are cut at code units.
int UnitSize(TextEncoding encoding);

// The character set of the process locale as set by setlocale(), e.g. "UTF-8"
// or "GBK". Qt on Unix takes its "System" codec to be UTF-8 whatever this is.
QByteArray LocaleCharset();

// text in the given encoding (charset names the locale's set), without a
// byte-order mark. Throws PlatformError(kNoMappingText) when a character has no
// form there: a value must not be saved as something else.
QByteArray EncodeText(const QString& text, TextEncoding encoding, const QByteArray& charset);

// bytes (without a byte-order mark) as text, for showing: a byte sequence
// with no meaning becomes U+FFFD rather than failing.
QString DecodeText(QByteArrayView bytes, TextEncoding encoding, const QByteArray& charset);

// True when bytes is well-formed UTF-8: no overlong forms, surrogates, code
// points past U+10FFFF or cut-off sequences.
bool IsStrictUtf8(QByteArrayView bytes);

// The whole content of a reserved file, read through its descriptor. Read,
// not mapped: a program that shrinks the file under a mapping kills the
// reader with SIGBUS, and a lease only delays such a program. Throws
// PlatformError with CannotOpenFileText(shownPath, ...) when it cannot be read.
QByteArray ReadReservedFile(const FileReservation& file, const QString& shownPath);

// One line of a text: its content [begin, end) and its line end [end, next),
// as byte offsets. The line end is empty for a last line without one.
struct LineSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Walks the lines of a text after its byte-order mark, cut at CR LF, lone CR
// and lone LF. A line end at the very end adds no empty line; a text holding
// nothing but a mark has no lines. In UTF-16 an odd last byte belongs to no
// line; tail() gives it.
class LineCursor {
public:
    LineCursor(QByteArrayView bytes, TextEncoding encoding);

    bool next(LineSpan& line);
    // Bytes after the last line: an odd byte of a UTF-16 text, or nothing.
    QByteArrayView tail() const { return bytes_.sliced(unitsEnd_); }

private:
    bool nextBytes(LineSpan& line);
    bool nextUnits(LineSpan& line);
    char16_t unitAt(qsizetype offset) const;

    QByteArrayView bytes_;
    bool bigEndian_ = false;
    int unitSize_ = 1;
    qsizetype pos_ = 0;
    qsizetype unitsEnd_ = 0;
    qsizetype nextLf_ = -1; // cached position of the next LF byte, single-byte texts
};

// True when the line, in its file's encoding, holds the key: optional blanks or
// tabs, the key (already in that encoding), optional blanks or tabs, then "=".
bool LineHoldsKey(QByteArrayView line, QByteArrayView key, TextEncoding encoding);

} // namespace quenz

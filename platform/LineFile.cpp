#include "platform/LineFile.h"

#include "platform/FileReservation.h"
#include "platform/OsErrorText.h"
#include "platform/PlatformError.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LEMark[] = "\xFF\xFE";
constexpr char kUtf16BEMark[] = "\xFE\xFF";

bool IsUtf8Name(const QByteArray& charset)
{
    const QByteArray name = charset.toUpper();
    return name == "UTF-8" || name == "UTF8";
}

QByteArray EncodeWithQt(const QString& text, QStringEncoder& encoder)
{
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        throw PlatformError(kNoMappingText);
    }
    return bytes;
}

// For a locale character set that Qt's converters do not know.
QByteArray EncodeWithIconv(const QString& text, const QByteArray& charset)
{
    iconv_t cd = ::iconv_open(charset.constData(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw PlatformError(kNoMappingText);
    }
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // The output buffer is large enough for any character set, so E2BIG does
    // not occur; the last call returns a stateful set to its initial state.
    const bool ok = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) &&
                    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    ::iconv_close(cd);
    if (!ok) {
        throw PlatformError(kNoMappingText);
    }
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// For a locale character set that Qt's converters do not know; a byte it
// cannot convert becomes U+FFFD.
QString DecodeWithIconv(QByteArrayView bytes, const QByteArray& charset)
{
    iconv_t cd = ::iconv_open("UTF-8", charset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return QString::fromLatin1(bytes);
    }
    QString text;
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* outPtr = out.data();
        size_t outLeft = size_t(out.size());
        const bool stopped = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1);
        text += QString::fromUtf8(out.constData(), out.size() - qsizetype(outLeft));
        if (stopped) {
            text += QChar::ReplacementCharacter;
            ++inPtr;
            --inLeft;
        }
    }
    ::iconv_close(cd);
    return text;
}

bool IsContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

TextEncoding DetectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView(kUtf8Mark))) {
        return TextEncoding::Utf8Mark;
    }
    if (bytes.startsWith(QByteArrayView(kUtf16LEMark))) {
        return TextEncoding::Utf16LE;
    }
    if (bytes.startsWith(QByteArrayView(kUtf16BEMark))) {
        return TextEncoding::Utf16BE;
    }
    return TextEncoding::LocaleCharset;
}

QByteArrayView ByteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Mark:
        return kUtf8Mark;
    case TextEncoding::Utf16LE:
        return kUtf16LEMark;
    case TextEncoding::Utf16BE:
        return kUtf16BEMark;
    case TextEncoding::LocaleCharset:
        break;
    }
    return {};
}

int UnitSize(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
}

QByteArray LocaleCharset()
{
    return QByteArray(::nl_langinfo(CODESET));
}

QByteArray EncodeText(const QString& text, TextEncoding encoding, const QByteArray& charset)
{
    // A stateless encoder counts no errors for some sets (Latin-1), so use a
    // fresh stateful one per text; that one would hold back a lone surrogate
    // at the end, which no set but UTF-16 can hold anyway.
    switch (encoding) {
    case TextEncoding::Utf16LE: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return EncodeWithQt(text, encoder);
    }
    case TextEncoding::Utf16BE: {
        QStringEncoder encoder(QStringConverter::Utf16BE);
        return EncodeWithQt(text, encoder);
    }
    case TextEncoding::Utf8Mark:
    case TextEncoding::LocaleCharset:
        break;
    }
    if (!text.isValidUtf16()) {
        throw PlatformError(kNoMappingText);
    }
    if (encoding == TextEncoding::Utf8Mark || IsUtf8Name(charset)) {
        QStringEncoder encoder(QStringConverter::Utf8);
        return EncodeWithQt(text, encoder);
    }
    QStringEncoder encoder(charset.constData());
    if (encoder.isValid()) {
        return EncodeWithQt(text, encoder);
    }
    return EncodeWithIconv(text, charset);
}

QString DecodeText(QByteArrayView bytes, TextEncoding encoding, const QByteArray& charset)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    case TextEncoding::Utf8Mark:
        return QString::fromUtf8(bytes);
    case TextEncoding::LocaleCharset:
        break;
    }
    if (IsUtf8Name(charset)) {
        return QString::fromUtf8(bytes);
    }
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) {
        return decoder.decode(bytes);
    }
    return DecodeWithIconv(bytes, charset);
}

bool IsStrictUtf8(QByteArrayView bytes)
{
    // Qt's decoder is strict; feed it pieces cut before a lead byte so no
    // sequence is split and no copy of the whole text is made.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = std::min(bytes.size(), begin + kPiece);
        for (int back = 0;
             back < 3 && end < bytes.size() && end > begin + 1 && IsContinuationByte(bytes[end]);
             ++back) {
            --end;
        }
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString piece = decoder.decode(bytes.sliced(begin, end - begin));
        if (decoder.hasError()) {
            return false;
        }
        begin = end;
    }
    return true;
}

QByteArray ReadReservedFile(const FileReservation& file, const QString& shownPath)
{
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        throw PlatformError(CannotOpenFileText(shownPath, errno));
    }
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(file.fd(), bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw PlatformError(CannotOpenFileText(shownPath, errno));
        }
        if (got == 0) {
            break; // shrunk meanwhile: the reservation tells that before any write
        }
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

LineCursor::LineCursor(QByteArrayView bytes, TextEncoding encoding)
    : bytes_(bytes), bigEndian_(encoding == TextEncoding::Utf16BE), unitSize_(UnitSize(encoding)),
      pos_(ByteOrderMark(encoding).size())
{
    unitsEnd_ = pos_ + (bytes.size() - pos_) / unitSize_ * unitSize_;
}

bool LineCursor::next(LineSpan& line)
{
    if (pos_ >= unitsEnd_) {
        return false;
    }
    return unitSize_ == 1 ? nextBytes(line) : nextUnits(line);
}

bool LineCursor::nextBytes(LineSpan& line)
{
    const char* data = bytes_.data();
    if (nextLf_ < pos_) {
        const void* lf = std::memchr(data + pos_, '\n', size_t(unitsEnd_ - pos_));
        nextLf_ = lf != nullptr ? static_cast<const char*>(lf) - data : unitsEnd_;
    }
    line.begin = pos_;
    const void* cr = std::memchr(data + pos_, '\r', size_t(nextLf_ - pos_));
    if (cr != nullptr) {
        line.end = static_cast<const char*>(cr) - data;
        const bool crlf = line.end + 1 == nextLf_ && nextLf_ < unitsEnd_;
        line.next = line.end + (crlf ? 2 : 1);
    } else {
        line.end = nextLf_;
        line.next = std::min(nextLf_ + 1, unitsEnd_);
    }
    pos_ = line.next;
    return true;
}

char16_t LineCursor::unitAt(qsizetype offset) const
{
    const auto first = static_cast<unsigned char>(bytes_[offset]);
    const auto second = static_cast<unsigned char>(bytes_[offset + 1]);
    return bigEndian_ ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
}

bool LineCursor::nextUnits(LineSpan& line)
{
    line.begin = pos_;
    qsizetype at = pos_;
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

bool LineHoldsKey(QByteArrayView line, QByteArrayView key, TextEncoding encoding)
{
    const int unit = UnitSize(encoding);
    const bool bigEndian = encoding == TextEncoding::Utf16BE;
    auto unitAt = [&](qsizetype offset) -> char16_t {
        const auto first = static_cast<unsigned char>(line[offset]);
        if (unit == 1) {
            return first;
        }
        const auto second = static_cast<unsigned char>(line[offset + 1]);
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    auto skipBlanks = [&](qsizetype at) {
        while (at + unit <= line.size() && (unitAt(at) == u' ' || unitAt(at) == u'\t')) {
            at += unit;
        }
        return at;
    };
    qsizetype at = skipBlanks(0);
    if (line.size() - at < key.size() ||
        (!key.isEmpty() && std::memcmp(line.data() + at, key.data(), size_t(key.size())) != 0)) {
        return false;
    }
    at = skipBlanks(at + key.size());
    return at + unit <= line.size() && unitAt(at) == u'=';
}

} // namespace quenz

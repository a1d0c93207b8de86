/*
 * Converts text between UTF-8 and a named charset, with iconv doing the work unless the charset is
 * UTF-8 itself. The two directions treat trouble differently: encoding throws PlatformError when
 * the text is broken, the charset is unknown or iconv refuses a character, while decoding puts
 * U+FFFD for what it cannot read and goes on. Both feed iconv in a loop and rely on it to move the
 * input pointer and count past what it has converted.
 */
#include "platform/Charset.h"

#include "platform/ErrorTexts.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace quenz {

namespace {

// An iconv descriptor closed on every way out.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(::iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~Converter()
    {
        if (valid())
            ::iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null; that value must reach neither
    // iconv nor iconv_close.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Only name is folded, so upper must come in capitals. Folding covers ASCII letters alone and does
// not depend on the locale: "utf-8" matches "UTF-8", "utf_8" does not.
bool SameLetters(std::string_view name, std::string_view upper)
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

} // namespace

std::string LocaleCharset()
{
    // Follows the locale set with setlocale; until that is called, a program runs in the "C"
    // locale.
    return ::nl_langinfo(CODESET);
}

bool IsUtf8Charset(std::string_view charset)
{
    return SameLetters(charset, "UTF-8") || SameLetters(charset, "UTF8");
}

bool CharsetWritesUtf8Mark(std::string_view)
{
    return false;
}

std::string EncodeInCharset(std::string_view text, std::string_view charset)
{
    // Checked before the shortcut below, so that broken text is refused for a UTF-8 charset too.
    if (!IsStrictUtf8(text))
        throw PlatformError(std::string(kNoMappingText));
    if (IsUtf8Charset(charset))
        return std::string(text);
    const Converter converter{std::string(charset), "UTF-8"};
    if (!converter.valid())
        throw PlatformError(std::string(kNoMappingText));
    // A first size only, 28 bytes for 3 bytes of text; the loop doubles it when iconv runs out of
    // room.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t done = 0;
    // The last pass, without input, returns a stateful set to its initial state.
    for (bool ended = false; !ended;) {
        // Worked out anew on each pass, because resize may have moved the buffer.
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        // Empty text goes straight to this pass. If the closing bytes do not fit, ended stays
        // false and the pass is repeated with more room.
        const bool last = inLeft == 0;
        const std::size_t result =
            last ? ::iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft)
                 : ::iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        done = out.size() - outLeft;
        if (result == std::size_t(-1)) {
            if (errno != E2BIG)
                throw PlatformError(std::string(kNoMappingText));
            out.resize(out.size() * 2);
            continue;
        }
        ended = last;
    }
    out.resize(done);
    return out;
}

std::string DecodeFromCharset(std::string_view bytes, std::string_view charset)
{
    std::string text;
    text.reserve(bytes.size());
    if (IsUtf8Charset(charset)) {
        // One U+FFFD for every byte of a broken sequence, as the toolkit
        // always showed them.
        for (std::size_t at = 0; at < bytes.size();) {
            const auto one = FirstCodePoint(bytes.substr(at));
            if (one) {
                text.append(bytes.substr(at, one->size));
                at += one->size;
            } else {
                text += "\xEF\xBF\xBD";
                ++at;
            }
        }
        return text;
    }
    const Converter converter{"UTF-8", std::string(charset)};
    if (!converter.valid()) {
        // With an unknown charset each byte becomes the code point of the same value, so 0xE9
        // gives U+00E9. The cast keeps bytes above 0x7F from turning negative.
        for (const char byte : bytes)
            text += Utf8Of(static_cast<unsigned char>(byte));
        return text;
    }
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const bool stopped =
            ::iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft) == std::size_t(-1);
        // Saved at once, since the append below may allocate and change errno.
        const int error = errno;
        text.append(out.data(), out.size() - outLeft);
        // E2BIG only means that out is full: its content is already appended, and the next pass
        // goes on with the rest. After other errors the refused byte is still in the input, so
        // stepping over it is what lets the loop end.
        if (stopped && error != E2BIG) {
            // A byte without meaning here: shown, then skipped.
            text += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
        }
    }
    return text;
}

} // namespace quenz

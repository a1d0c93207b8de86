/*
 * Converts text between UTF-8 and a named character set by way of UTF-16 and the Windows code page
 * functions. CodePageOf turns the name into a code page number for both directions. Encoding is
 * strict and throws as soon as a character cannot be kept exactly, while decoding accepts whatever
 * bytes it gets and marks what it cannot read.
 */
#include "platform/Charset.h"

#include "platform/ErrorTexts.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <windows.h>

namespace quenz {

namespace {

std::string Upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

// The code page charset names: "CP936" and, for tests and files written
// elsewhere, the common names of the sets Windows calls by number.
UINT CodePageOf(std::string_view charset)
{
    const std::string name = Upper(charset);
    // At most five digits may follow "CP", so stoul cannot overflow. "cp936" gives 936, while a
    // bare "CP" goes on to the aliases.
    if (name.size() > 2 && name.compare(0, 2, "CP") == 0 &&
        std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        name.size() <= 7) {
        return UINT(std::stoul(name.substr(2)));
    }
    struct Alias {
        const char* name;
        UINT codePage;
    };
    static constexpr Alias kAliases[] = {
        {"UTF-8", CP_UTF8},       {"UTF8", CP_UTF8},     {"GBK", 936},       {"GB2312", 936},
        {"GB18030", 54936},       {"BIG5", 950},         {"SHIFT_JIS", 932}, {"EUC-KR", 949},
        {"WINDOWS-1252", 1252},   {"ISO-8859-1", 28591}, {"LATIN1", 28591},  {"US-ASCII", 20127},
        {"ANSI_X3.4-1968", 20127}};
    for (const Alias& alias : kAliases) {
        if (name == alias.name)
            return alias.codePage;
    }
    // An unknown name is not an error; it means the system's ANSI code page.
    return ::GetACP();
}

[[noreturn]] void NoMapping()
{
    throw PlatformError(std::string(kNoMappingText));
}

// Code pages for which MultiByteToWideChar and WideCharToMultiByte take no
// flags at all.
bool TakesNoFlags(UINT codePage)
{
    return codePage == 42 || codePage == CP_UTF7 || codePage == 54936 ||
           (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011);
}

std::wstring Wide(std::string_view bytes, UINT codePage, DWORD flags)
{
    // An empty result stands for empty input, input too long for an int, or a failed conversion.
    // Callers that care must check whether bytes was empty.
    if (bytes.empty())
        return {};
    if (bytes.size() > std::size_t(INT_MAX))
        return {};
    // The first call only measures; the second fills a string of exactly that size.
    const int size =
        ::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), wide.data(), size);
    return wide;
}

} // namespace

std::string LocaleCharset()
{
    return "CP" + std::to_string(::GetACP());
}

bool IsUtf8Charset(std::string_view charset)
{
    return CodePageOf(charset) == CP_UTF8;
}

bool CharsetWritesUtf8Mark(std::string_view charset)
{
    return IsUtf8Charset(charset);
}

std::string EncodeInCharset(std::string_view text, std::string_view charset)
{
    const UINT codePage = CodePageOf(charset);
    if (codePage == CP_UTF8) {
        if (!IsStrictUtf8(text))
            NoMapping();
        return std::string(text);
    }
    const auto units = Utf16FromUtf8(text);
    // The limit leaves room for several bytes per unit, as the size of the result has to fit an
    // int as well.
    if (!units || units->size() > std::size_t(INT_MAX) / 4)
        NoMapping();
    if (units->empty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(units->data());
    const int length = int(units->size());
    const bool noFlags = TakesNoFlags(codePage);
    const DWORD flags = noFlags ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // These code pages also reject the pointer that reports a substituted character, so for them
    // the round trip below is what catches a loss.
    BOOL* usedDefaultOut = noFlags ? nullptr : &usedDefault;
    const int size =
        ::WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr, usedDefaultOut);
    if (size <= 0 || usedDefault)
        NoMapping();
    std::string bytes(std::size_t(size), '\0');
    if (::WideCharToMultiByte(codePage, flags, wide, length, bytes.data(), size, nullptr,
                              usedDefaultOut) != size ||
        usedDefault) {
        NoMapping();
    }
    // A best-fit substitute slipped through would save another value than
    // the one given: only a round trip proves the bytes mean the text.
    const std::wstring back = Wide(bytes, codePage, noFlags ? 0 : MB_ERR_INVALID_CHARS);
    // Lengths are compared first because std::equal takes its range from back alone and would
    // otherwise read past the end of units.
    if (back.size() != units->size() ||
        !std::equal(back.begin(), back.end(), units->begin(),
                    [](wchar_t a, char16_t b) { return char16_t(a) == b; })) {
        NoMapping();
    }
    return bytes;
}

std::string DecodeFromCharset(std::string_view bytes, std::string_view charset)
{
    const UINT codePage = CodePageOf(charset);
    if (codePage == CP_UTF8)
        return Utf8Lossy(bytes);
    auto utf8 = [](const std::wstring& wide) {
        return Utf8FromUtf16Lossy(
            std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
    };
    if (TakesNoFlags(codePage))
        return utf8(Wide(bytes, codePage, 0));
    // The strict attempt settles the usual case in one call. Empty output from input that was not
    // empty means that some byte was invalid.
    std::wstring whole = Wide(bytes, codePage, MB_ERR_INVALID_CHARS);
    if (!whole.empty() || bytes.empty())
        return utf8(whole);

    // Some bytes mean nothing here: decode character by character, each
    // meaningless one as U+FFFD, as the showing of a file needs.
    CPINFO info{};
    const bool doubleByte = ::GetCPInfo(codePage, &info) != 0 && info.MaxCharSize == 2;
    // The loop below can tell characters of one or two bytes apart, not longer ones, so such code
    // pages are converted in one go without the error flag.
    if (!doubleByte && info.MaxCharSize > 2)
        return utf8(Wide(bytes, codePage, 0));
    std::wstring wide;
    wide.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t size = 1;
        // A lead byte at the very end has no partner and is tried alone.
        if (doubleByte && at + 1 < bytes.size() &&
            ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[at]))) {
            size = 2;
        }
        const std::wstring one = Wide(bytes.substr(at, size), codePage, MB_ERR_INVALID_CHARS);
        if (one.empty()) {
            wide.push_back(L'\xFFFD');
            // Only one byte is skipped even if a pair was rejected, so the second byte gets its
            // own chance. If 0x81 0x41 is refused as a pair, 0x81 becomes U+FFFD and 0x41 is still
            // read as "A".
            at += 1;
        } else {
            wide += one;
            at += size;
        }
    }
    return utf8(wide);
}

} // namespace quenz

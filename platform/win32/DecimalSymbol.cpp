/*
 * Reads two of the user's regional settings, the decimal symbol and the locale name, through
 * GetLocaleInfoEx and turns the UTF-16 answers into a code point and UTF-8 text. An answer that
 * cannot be used becomes a plain full stop or an empty string.
 */
#include "platform/DecimalSymbol.h"

#include "platform/Text.h"

#include <string>
#include <windows.h>

namespace quenz {

char32_t ReadDecimalSymbol()
{
    // The user's choice in the regional settings, not the C runtime's locale.
    wchar_t symbol[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol,
                                         int(std::size(symbol)));
    // The length counts the terminating null: 0 is a failure, 1 an empty symbol.
    if (length <= 1)
        return U'.';
    const std::u16string_view units(reinterpret_cast<const char16_t*>(symbol),
                                    std::size_t(length - 1));
    const auto utf8 = Utf8FromUtf16(units);
    if (!utf8)
        return U'.';
    const auto first = FirstCodePoint(*utf8);
    // A symbol of several code points is refused, as the first alone would misstate it.
    if (!first || first->size != utf8->size())
        return U'.';
    return first->value;
}

std::string ReadLocaleName()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length =
        ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, name, int(std::size(name)));
    if (length <= 1)
        return {};
    const auto utf8 = Utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(name), std::size_t(length - 1)));
    return utf8 ? *utf8 : std::string();
}

} // namespace quenz

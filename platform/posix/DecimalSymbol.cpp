#include "platform/DecimalSymbol.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>

namespace quenz {

char32_t ReadDecimalSymbol()
{
    // The radix is bytes in the locale's charset; mbrtowc decodes them with
    // that same locale, whatever the charset is.
    const std::string radix = nl_langinfo(RADIXCHAR);
    std::mbstate_t state{};
    wchar_t symbol = 0;
    const std::size_t used = std::mbrtowc(&symbol, radix.data(), radix.size(), &state);
    const bool oneCharacter = !radix.empty() && used == radix.size();
    const auto value = static_cast<unsigned long>(symbol);
    if (!oneCharacter || symbol <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return U'.';
    return static_cast<char32_t>(value);
}

std::string ReadLocaleName()
{
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    return name != nullptr ? name : "C";
}

} // namespace quenz

#include "platform/DecimalSymbol.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>

namespace quenz {

QChar ReadDecimalSymbol()
{
    // The radix is bytes in the locale's charset; mbrtowc decodes them with
    // that same locale, whatever the charset is.
    const std::string radix = nl_langinfo(RADIXCHAR);
    std::mbstate_t state{};
    wchar_t symbol = 0;
    const std::size_t used = std::mbrtowc(&symbol, radix.data(), radix.size(), &state);
    const bool oneCharacter = !radix.empty() && used == radix.size();
    // A symbol outside the basic plane would not fit one QChar.
    if (!oneCharacter || symbol <= 0 || static_cast<unsigned long>(symbol) > 0xFFFF)
        return u'.';
    return QChar(static_cast<char16_t>(symbol));
}

} // namespace quenz

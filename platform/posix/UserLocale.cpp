/*
 * Adopts the environment's locale, switching character handling to UTF-8 when that means plain
 * ASCII.
 */
#include "platform/UserLocale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace quenz {

void UseUserLocale()
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(::nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace quenz

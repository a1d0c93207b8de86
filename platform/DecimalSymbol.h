#pragma once

#include <string>

namespace quenz {

// The decimal symbol of the user's locale as the process has it now; "." when
// the locale's symbol is not a single character. Each system's part
// implements it.
char32_t ReadDecimalSymbol();

// The name of the locale that symbol comes from, to tell the user: the
// process's numeric locale on POSIX systems ("de_DE.UTF-8"), the regional
// settings' locale on Windows ("de-DE").
std::string ReadLocaleName();

} // namespace quenz

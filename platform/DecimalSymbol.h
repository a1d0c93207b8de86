#pragma once

namespace quenz {

// The decimal symbol of the user's locale as the process has it now; "." when
// the locale's symbol is not a single character. Each system's part
// implements it.
char32_t ReadDecimalSymbol();

} // namespace quenz

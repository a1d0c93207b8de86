#pragma once

#include <QChar>

namespace quenz {

// The decimal symbol of the user's locale as the process has it now; "." when
// the locale's symbol is not a single character.
QChar ReadDecimalSymbol();

} // namespace quenz

#include "platform/UserLocale.h"

namespace quenz {

// Windows gives the user's code page and decimal symbol through its own calls
// (GetACP, GetLocaleInfoEx), whatever the C runtime's locale is.
void UseUserLocale() {}

} // namespace quenz

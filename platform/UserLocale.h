#pragma once

namespace quenz {

// Takes the user's locale for the decimal symbol and the character set of
// files without a byte-order mark and of the console. On POSIX systems the C
// (ASCII) locale becomes C.UTF-8, as nearly every terminal and file there is
// UTF-8 and ASCII holds no Chinese message. Call it once, first thing in main.
void UseUserLocale();

} // namespace quenz

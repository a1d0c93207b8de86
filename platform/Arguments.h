#pragma once

#include <string>
#include <vector>

namespace quenz {

// The program's arguments, the program's name first: on POSIX systems the
// bytes as given; on Windows the wide command line as UTF-8, since argv there
// is in the ANSI code page and loses what it cannot hold. Each system's part
// implements it.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

} // namespace quenz

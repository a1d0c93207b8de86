#pragma once

#include <string>
#include <vector>

namespace quenz {

// How the command-line front end ends.
enum ExitStatus : int {
    ExitDone = 0,     // every value asked for was saved or shown
    ExitRefused = 1,  // a value refused, or the file unavailable; nothing written
    ExitUsage = 2,    // the arguments were wrong
    ExitPlatform = 3, // a platform error; the error report's text was printed
    ExitPartly = 4,   // a value was saved, then a later step failed
};

// Saves or shows what the arguments ask, with the window's rules and messages:
// messages go to standard error, asked-for output to standard output.
// arguments are the program's (platform/Arguments.h), its name first.
int RunCommandLine(const std::vector<std::string>& arguments);

} // namespace quenz

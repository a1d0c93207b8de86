/*
 * Copies the argument array, element 0 included, into strings the caller owns.
 */
#include "platform/Arguments.h"

namespace quenz {

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace quenz

#pragma once

#include "options/CommandLineOptions.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenz {

// What the window program's own arguments ask for, on either system.
struct WindowRequest {
    enum class Kind { Run, Help, Version, UsageError };
    Kind kind = Kind::Run;
    // The --config value, as the bytes given.
    std::optional<std::string> config;
    // The help, the version line or the usage error, each line ending in '\n'.
    std::string text;
};

// Reads the arguments after the program's name, the window toolkit's own
// options already taken out. program names the program in the texts;
// description and exitStatuses are what the help says of this system's window.
WindowRequest ReadWindowArguments(std::span<const std::string> arguments, std::string_view program,
                                  std::string_view description,
                                  std::span<const HelpRow> exitStatuses);

} // namespace quenz

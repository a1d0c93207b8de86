#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenz {

// What the window program's arguments ask for.
struct WindowArguments {
    // Set when the program ends here: after --help or --version (0), or a
    // usage error (2), already printed.
    std::optional<int> exitStatus;
    // The --config value, as the bytes given.
    std::optional<std::string> config;
};

// Parses the program's arguments (its name first) before Qt is started, so
// that --help, --version and usage errors need no display. Qt's own options
// (-platform, -style, -display...) are left to Qt.
WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments);

} // namespace quenz

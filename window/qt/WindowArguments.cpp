#include "window/qt/WindowArguments.h"

#include "cli/CommandLineOptions.h"
#include "window/qt/DisplayCheck.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

namespace quenz {

namespace {

enum Option : std::size_t { HelpOption, VersionOption, ConfigOption };

const OptionDefinition kOptions[] = {
    {{"h", "help"}, "Prints this help."},
    {{"v", "version"}, "Prints the version."},
    {{"config"}, "Edits the file at PATH instead of data/config.ini beside the program.", "PATH"},
};

const HelpRow kExitStatuses[] = {
    {"0", "The window was closed."},
    {"1", "No usable display, or the built-in picture could not be decoded."},
    {"2", "Wrong arguments."},
};

// Qt's own options, which QApplication takes out of the arguments: those
// that take a value, then switches.
constexpr std::string_view kQtValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "name",
    "title",
    "visual",
    "style",
    "stylesheet",
    "icon",
    "qmljsdebugger",
};
constexpr std::string_view kQtSwitches[] = {"reverse", "widgetcount", "testability",
                                            "nograb",  "dograb",      "sync"};

// The arguments without the program's name and Qt's own options.
std::vector<std::string> OwnArguments(const std::vector<std::string>& arguments)
{
    const auto known = [](auto& names, std::string_view name) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    std::vector<std::string> own;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--") {
            own.insert(own.end(), arguments.begin() + std::ptrdiff_t(i), arguments.end());
            break;
        }
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.size() > 1 && argument.front() == '-') {
            const std::string_view name = argument.substr(1, argument.find('=') - 1);
            const bool assigned = argument.find('=') != std::string_view::npos;
            if (known(kQtSwitches, name) && !assigned)
                continue;
            if (known(kQtValueOptions, name)) {
                if (!assigned)
                    ++i; // its value
                continue;
            }
        }
        own.push_back(arguments[i]);
    }
    return own;
}

int UsageError(const std::string& text)
{
    std::fprintf(stderr, "QuenzCalib: %s\nTry 'QuenzCalib --help'.\n", text.c_str());
    return 2;
}

} // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments)
{
    const std::string program = arguments.empty() ? "QuenzCalib" : arguments.front();
    const ParsedOptions parsed = ParseOptions(OwnArguments(arguments), kOptions);
    WindowArguments result;
    if (!parsed.error.empty()) {
        result.exitStatus = UsageError(parsed.error);
        return result;
    }
    if (!parsed.positional.empty()) {
        result.exitStatus = UsageError("Unexpected argument '" + parsed.positional.front() + "'.");
        return result;
    }
    bool help = false;
    bool version = false;
    for (const FoundOption& found : parsed.found) {
        help = help || found.option == HelpOption;
        version = version || found.option == VersionOption;
        if (found.option != ConfigOption)
            continue;
        if (result.config) {
            result.exitStatus = UsageError("Option '--config' given more than once.");
            return result;
        }
        result.config = found.value;
    }
    if (help) {
        const std::string description =
            "Shows the calibration window: place the frame on the picture's center point, type "
            "the return threshold, and save either into the configuration file. It needs a "
            "display; " +
            VirtualDisplayAdvice(program) + ". Qt's own options (-platform, -style...) work too.";
        const std::string text = HelpText(program, description, kOptions) + '\n' +
                                 HelpSection("Exit status", kExitStatuses);
        std::fwrite(text.data(), 1, text.size(), stdout);
        result.exitStatus = std::fflush(stdout) == 0 ? 0 : 1;
    } else if (version) {
        std::fputs("QuenzCalib " QUENZ_VERSION "\n", stdout);
        result.exitStatus = std::fflush(stdout) == 0 ? 0 : 1;
    }
    return result;
}

} // namespace quenz

/*
 * Turns the command line into a config value or an exit status without needing a QApplication.
 * OwnArguments drops Qt's options, ReadWindowArguments judges what is left, and
 * ParseWindowArguments prints the resulting text and picks the status.
 */
#include "window/qt/WindowArguments.h"

#include "window/WindowArguments.h"
#include "window/qt/DisplayCheck.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quenz {

namespace {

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
        // From "--" on nothing is matched against Qt's names; the marker and all that follows it
        // are passed on unchanged.
        if (argument == "--") {
            own.insert(own.end(), arguments.begin() + std::ptrdiff_t(i), arguments.end());
            break;
        }
        // One dash or two count the same: --style=x is compared as -style=x. What is passed on is
        // still arguments[i] as given.
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.size() > 1 && argument.front() == '-') {
            // In "-style=x" the '=' is at 6, so substr(1, 5) gives "style". Without '=' the count
            // is npos - 1, which takes the whole rest.
            const std::string_view name = argument.substr(1, argument.find('=') - 1);
            const bool assigned = argument.find('=') != std::string_view::npos;
            // A switch given a value, such as -sync=1, is not dropped and goes on to
            // ReadWindowArguments.
            if (known(kQtSwitches, name) && !assigned)
                continue;
            if (known(kQtValueOptions, name)) {
                // "-style x" drops two arguments, "-style=x" one. If the value is missing at the
                // end, i passes the size and the loop stops.
                if (!assigned)
                    ++i; // its value
                continue;
            }
        }
        own.push_back(arguments[i]);
    }
    return own;
}

} // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments)
{
    const std::string program = arguments.empty() ? "QuenzCalib" : arguments.front();
    const std::string description =
        "Shows the calibration window: place the frame on the picture's center point, type the "
        "return threshold, and save either into the configuration file. It needs a display; " +
        VirtualDisplayAdvice(program) + ". Qt's own options (-platform, -style...) work too.";
    const WindowRequest request =
        ReadWindowArguments(OwnArguments(arguments), program, description, kExitStatuses);
    WindowArguments result;
    result.config = request.config;
    switch (request.kind) {
    case WindowRequest::Kind::Run:
        break;
    case WindowRequest::Kind::UsageError:
        std::fputs(request.text.c_str(), stderr);
        result.exitStatus = 2;
        break;
    case WindowRequest::Kind::Help:
    case WindowRequest::Kind::Version:
        std::fwrite(request.text.data(), 1, request.text.size(), stdout);
        // Output is buffered, so a failed write may show only at the flush; the status is then 1
        // instead of 0.
        result.exitStatus = std::fflush(stdout) == 0 ? 0 : 1;
        break;
    }
    return result;
}

} // namespace quenz

/*
 * Turns the command line into one WindowRequest: parse errors and stray arguments return at once,
 * then a single pass over the found options collects the flags and the --config value before the
 * kind is chosen.
 */
#include "window/WindowArguments.h"

namespace quenz {

namespace {

// These values are compared with FoundOption::option, so their order must match the rows of
// kOptions.
enum Option : std::size_t { HelpOption, VersionOption, ConfigOption };

const OptionDefinition kOptions[] = {
    {{"h", "help"}, "Prints this help."},
    {{"v", "version"}, "Prints the version."},
    {{"config"}, "Edits the file at PATH instead of data/config.ini beside the program.", "PATH"},
};

WindowRequest UsageError(const std::string& text)
{
    WindowRequest request;
    request.kind = WindowRequest::Kind::UsageError;
    request.text = "QuenzCalib: " + text + "\nTry 'QuenzCalib --help'.\n";
    return request;
}

} // namespace

WindowRequest ReadWindowArguments(std::span<const std::string> arguments, std::string_view program,
                                  std::string_view description,
                                  std::span<const HelpRow> exitStatuses)
{
    const ParsedOptions parsed = ParseOptions(arguments, kOptions);
    if (!parsed.error.empty())
        return UsageError(parsed.error);
    if (!parsed.positional.empty())
        return UsageError("Unexpected argument '" + parsed.positional.front() + "'.");
    WindowRequest request;
    bool help = false;
    bool version = false;
    for (const FoundOption& found : parsed.found) {
        help = help || found.option == HelpOption;
        version = version || found.option == VersionOption;
        if (found.option != ConfigOption)
            continue;
        // A repeat is refused even beside --help, because this returns before the help flag is
        // acted on.
        if (request.config)
            return UsageError("Option '--config' given more than once.");
        request.config = found.value;
    }
    // Help wins over version in either order, so '--version --help' yields Help. With neither,
    // kind stays Run; a --config value is kept in all three cases.
    if (help) {
        request.kind = WindowRequest::Kind::Help;
        request.text = HelpText(program, description, kOptions) + '\n' +
                       HelpSection("Exit status", exitStatuses);
    } else if (version) {
        request.kind = WindowRequest::Kind::Version;
        request.text = "QuenzCalib " QUENZ_VERSION "\n";
    }
    return request;
}

} // namespace quenz

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// An option the command line knows: one-character names take one dash, the
// others two. A value name makes it take a value.
struct OptionDefinition {
    std::vector<std::string_view> names;
    std::string_view description;
    std::string_view valueName = {}; // empty for a switch
};

// An option as given: the definition's index, the name used and, for an
// option with a value, the value's bytes.
struct FoundOption {
    std::size_t option = 0;
    std::string name;
    std::string value;
};

struct ParsedOptions {
    std::vector<FoundOption> found; // in the order given
    std::vector<std::string> positional;
    std::string error; // empty when the arguments parsed
};

// Parses the arguments after the program's name as the window's toolkit did,
// so scripts written for either keep working: "--name value", "--name=value",
// compacted one-character switches ("-hv"), "--" ending the options. A value
// is the next argument whatever it looks like. The error names the last
// wrong argument, or every unknown option when that was all that went wrong.
// Arguments are bytes; an unknown character counts one byte.
ParsedOptions ParseOptions(std::span<const std::string> arguments,
                           std::span<const OptionDefinition> definitions);

// The usage line, description and a table of the options, with descriptions
// wrapped to 79 columns.
std::string HelpText(std::string_view program, std::string_view description,
                     std::span<const OptionDefinition> definitions);

// A row of a table after the options, such as the exit statuses.
struct HelpRow {
    std::string_view name;
    std::string_view description;
};

// "Title:" and the rows laid out as the options are.
std::string HelpSection(std::string_view title, std::span<const HelpRow> rows);

} // namespace quenz

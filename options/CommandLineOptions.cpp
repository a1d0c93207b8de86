/*
 * Turns command-line arguments into found options, positional arguments and one error text, and
 * formats the matching help tables. A Parser walks the arguments once: names go through found,
 * which appends an entry to the result or notes the name as unknown, and takeValue then fills in
 * the entry just appended, so it has to run straight after a successful found. Both run and
 * takeValue move next_, since a value may use up the following argument. The help functions
 * measure their names to size the left column and leave the layout of a row to WrapDescription.
 */
#include "options/CommandLineOptions.h"

#include "platform/Text.h"

#include <algorithm>
#include <optional>

namespace quenz {

namespace {

// The first definition that lists name wins, so a later one sharing that name cannot be reached by
// it.
std::optional<std::size_t> FindOption(std::span<const OptionDefinition> definitions,
                                      std::string_view name)
{
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto& names = definitions[i].names;
        if (std::find(names.begin(), names.end(), name) != names.end())
            return i;
    }
    return std::nullopt;
}

// The bytes of the character at the start of text; a byte that starts no
// character stands alone.
std::size_t CharacterSize(std::string_view text)
{
    // The fallback of one byte keeps compactedSwitches moving forward over malformed text.
    const auto character = FirstCodePoint(text);
    return character ? character->size : 1;
}

// Good for a single run, which moves the result out and leaves unknown_ filled. The spans are
// views, so the caller's arguments and definitions must outlive the parser.
class Parser {
public:
    Parser(std::span<const std::string> arguments, std::span<const OptionDefinition> definitions)
        : arguments_(arguments), definitions_(definitions)
    {
    }

    ParsedOptions run()
    {
        bool onlyPositional = false;
        for (next_ = 0; next_ < arguments_.size(); ++next_) {
            const std::string& argument = arguments_[next_];
            // An empty argument and a lone "-" are shorter than two bytes and so count as
            // positional.
            if (onlyPositional || argument.size() < 2 || argument[0] != '-') {
                result_.positional.push_back(argument);
            } else if (argument[1] == '-') {
                if (argument.size() == 2) {
                    // The "--" itself is not stored, but a second one would be, as a positional
                    // argument.
                    onlyPositional = true;
                    continue;
                }
                const std::string_view rest = std::string_view(argument).substr(2);
                // Without a '=', find gives npos and substr keeps the whole rest: "--size=3" and
                // "--size" both give "size".
                const std::string name(rest.substr(0, rest.find('=')));
                if (const auto option = found(name))
                    takeValue(*option, argument);
            } else {
                compactedSwitches(argument);
            }
        }
        // A value error takes precedence, so unknown names are reported only if takeValue set
        // none.
        if (result_.error.empty() && !unknown_.empty()) {
            if (unknown_.size() == 1) {
                result_.error = "Unknown option '" + unknown_.front() + "'.";
            } else {
                std::string names;
                for (const std::string& name : unknown_)
                    names += (names.empty() ? "" : ", ") + name;
                result_.error = "Unknown options: " + names + ".";
            }
        }
        return std::move(result_);
    }

private:
    // The definition's index when name is known; the unknown name is noted.
    std::optional<std::size_t> found(const std::string& name)
    {
        const auto option = FindOption(definitions_, name);
        if (option)
            result_.found.push_back({*option, name, {}});
        else
            unknown_.push_back(name);
        return option;
    }

    // "-hv": each character an option; one with a value takes the rest.
    void compactedSwitches(const std::string& argument)
    {
        const std::string_view text(argument);
        // Empty again after an unknown character, so that the call after the loop never gives a
        // value to an earlier option.
        std::optional<std::size_t> last;
        for (std::size_t at = 1; at < text.size();) {
            const std::size_t size = CharacterSize(text.substr(at));
            last = found(std::string(text.substr(at, size)));
            at += size;
            if (!last)
                continue;
            if (!definitions_[*last].valueName.empty()) {
                if (at < text.size()) {
                    // One '=' is dropped, so with a valued option o both "-ofile" and "-o=file"
                    // give "file", and "-o=" gives an empty value.
                    if (text[at] == '=')
                        ++at;
                    result_.found.back().value = std::string(text.substr(at));
                    return;
                }
                // Nothing follows the option here, so takeValue looks to the next argument, as in
                // "-vo file".
                break;
            }
            // A switch followed by '=' ends the scan, so that takeValue reports "-v=1" as an
            // unexpected value instead of looking up '=' and '1' as options.
            if (at < text.size() && text[at] == '=')
                break;
        }
        if (last)
            takeValue(*last, argument);
    }

    // The value of an option just found: after "=" or the next argument.
    void takeValue(std::size_t option, const std::string& argument)
    {
        // The first '=' divides name from value, so "--out=a=b" gives "a=b".
        const std::size_t assign = argument.find('=');
        if (definitions_[option].valueName.empty()) {
            // The switch stays in the result's found list even though the error is set, and a
            // later error replaces this one.
            if (assign != std::string::npos)
                result_.error = "Unexpected value after '" + argument.substr(0, assign) + "'.";
            return;
        }
        FoundOption& entry = result_.found.back();
        if (assign != std::string::npos) {
            entry.value = argument.substr(assign + 1);
        } else if (next_ + 1 < arguments_.size()) {
            // Advancing next_ keeps run from parsing the value again. Even "--" is taken as a
            // value here and then does not end the options.
            entry.value = arguments_[++next_];
        } else {
            result_.error = "Missing value after '" + argument + "'.";
        }
    }

    std::span<const std::string> arguments_;
    std::span<const OptionDefinition> definitions_;
    // Index of the argument being read; a member because takeValue may advance it in the middle of
    // run's loop.
    std::size_t next_ = 0;
    ParsedOptions result_;
    std::vector<std::string> unknown_;
};

// The description beside the names, broken at blanks into lines that end by
// column 79; a word too long for a line is cut.
std::string WrapDescription(const std::string& names, std::size_t nameWidth,
                            std::string_view description)
{
    const std::string indentation = "  ";
    // The room left for the description: a nameWidth of 20 gives 79 - 23 = 56. The arithmetic is
    // unsigned, and the callers' cap of 50 on nameWidth keeps the result at 26 or more.
    const std::size_t width = 79 - (indentation.size() + nameWidth + 1);
    std::size_t nameAt = 0;
    // Hands out names in pieces of at most nameWidth, one per output line, so that long names wrap
    // in their own column beside the description.
    const auto nextNames = [&] {
        std::string section = names.substr(std::min(nameAt, names.size()), nameWidth);
        nameAt += section.size();
        return section;
    };
    const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };

    constexpr std::size_t kNone = std::string_view::npos;
    std::string text;
    std::size_t lineStart = 0;
    std::size_t lastBreakable = kNone;
    std::size_t column = 0;
    for (std::size_t i = 0; i < description.size(); ++i) {
        ++column;
        const char c = description[i];
        if (isBlank(c))
            lastBreakable = i;
        std::size_t breakAt = kNone;
        std::size_t nextLineStart = 0;
        // With width 10, "alpha beta gamma" breaks at index 10: the column is 11 and the blank
        // there is the last one seen, so the line is "alpha beta" and the next starts at index 11.
        if (column > width && lastBreakable != kNone) {
            breakAt = lastBreakable;
            nextLineStart = lastBreakable + 1;
        } else if ((column > width - 1 && lastBreakable == kNone) || i == description.size() - 1) {
            breakAt = i + 1;
            nextLineStart = i + 1;
        } else if (c == '\n') {
            breakAt = i;
            nextLineStart = i + 1;
        }
        if (breakAt == kNone)
            continue;
        std::string section = nextNames();
        // Padding keeps the descriptions aligned, also on lines where the names have run out.
        section.resize(std::max(section.size(), nameWidth), ' ');
        text += indentation + section + ' ';
        text += description.substr(lineStart, breakAt - lineStart);
        text += '\n';
        column = 0;
        lastBreakable = kNone;
        lineStart = nextLineStart;
        // Drops one more blank, so that a double space at the break does not indent the next line.
        if (lineStart < description.size() && isBlank(description[lineStart]))
            ++lineStart;
        i = lineStart;
    }
    // Writes names that need more lines than the description, and all of them when the description
    // is empty. It ends because the callers pass a nameWidth of at least 1.
    while (nameAt < names.size())
        text += indentation + nextNames() + '\n';
    return text;
}

} // namespace

ParsedOptions ParseOptions(std::span<const std::string> arguments,
                           std::span<const OptionDefinition> definitions)
{
    return Parser(arguments, definitions).run();
}

std::string HelpText(std::string_view program, std::string_view description,
                     std::span<const OptionDefinition> definitions)
{
    std::string text = "Usage: " + std::string(program);
    if (!definitions.empty())
        text += " [options]";
    text += '\n';
    if (!description.empty())
        text += std::string(description) + '\n';
    text += '\n';
    if (!definitions.empty())
        text += "Options:\n";

    std::vector<std::string> names;
    std::size_t longest = 0;
    for (const OptionDefinition& definition : definitions) {
        std::string line;
        for (const std::string_view name : definition.names) {
            if (!line.empty())
                line += ", ";
            line += name.size() == 1 ? "-" : "--";
            line += name;
        }
        if (!definition.valueName.empty())
            line += " <" + std::string(definition.valueName) + '>';
        longest = std::max(longest, line.size());
        names.push_back(std::move(line));
    }
    const std::size_t nameWidth = std::min<std::size_t>(50, longest + 1);
    for (std::size_t i = 0; i < definitions.size(); ++i)
        text += WrapDescription(names[i], nameWidth, definitions[i].description);
    return text;
}

std::string HelpSection(std::string_view title, std::span<const HelpRow> rows)
{
    std::size_t longest = 0;
    for (const HelpRow& row : rows)
        longest = std::max(longest, row.name.size());
    // Measured from these rows alone, so the column may differ in width from that of the options
    // table.
    const std::size_t nameWidth = std::min<std::size_t>(50, longest + 1);
    std::string text = std::string(title) + ":\n";
    for (const HelpRow& row : rows)
        text += WrapDescription(std::string(row.name), nameWidth, row.description);
    return text;
}

} // namespace quenz

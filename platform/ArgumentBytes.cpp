/*
 * Scans the raw arguments once for a long option's value, stepping over the values of the other
 * listed options so that none is read as an option itself.
 */
#include "platform/ArgumentBytes.h"

#include <algorithm>

namespace quenz {

std::optional<std::string> LongOptionBytes(int argc, const char* const argv[],
                                           std::string_view name,
                                           std::initializer_list<std::string_view> valueOptions)
{
    std::optional<std::string> found;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (!argument.starts_with("--"))
            continue;
        const std::string_view option = argument.substr(2);
        const auto equals = option.find('=');
        // Without "=", equals is npos and the whole option is the name.
        const std::string_view optionName = option.substr(0, equals);
        const bool takesValue =
            std::find(valueOptions.begin(), valueOptions.end(), optionName) != valueOptions.end();
        if (!takesValue)
            continue;
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = option.substr(equals + 1);
        } else if (i + 1 < argc) {
            // Consumes the next argument even if it starts with "--": in "--a --b --b x", with
            // both listed, the first "--b" is a's value and the second gets "x".
            value = argv[++i];
        } else {
            break;
        }
        if (optionName == name)
            found = std::string(value);
    }
    return found;
}

} // namespace quenz

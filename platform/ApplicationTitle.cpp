/*
 * Turns an executable's path into a title by narrowing one view to the file name, then to its
 * stem, before copying anything.
 */
#include "platform/ApplicationTitle.h"

namespace quenz {

std::u16string ApplicationTitle(std::u16string_view executablePath,
                                const std::function<std::u16string(std::u16string_view)>& lowerCase)
{
#ifdef _WIN32
    constexpr std::u16string_view separators = u"\\/";
#else
    constexpr std::u16string_view separators = u"/";
#endif
    const std::size_t slash = executablePath.find_last_of(separators);
    std::u16string_view stem =
        slash == std::u16string_view::npos ? executablePath : executablePath.substr(slash + 1);
    // Without a dot, find gives npos and the whole name stays; a name such as ".tool" leaves
    // nothing, hence the empty title.
    stem = stem.substr(0, stem.find(u'.'));
    if (stem.empty())
        return {};
    // The first character may be a surrogate pair; keep it whole.
    const bool pair = stem[0] >= 0xD800 && stem[0] <= 0xDBFF && stem.size() > 1;
    const std::size_t first = pair ? 2 : 1;
    return std::u16string(stem.substr(0, first)) + lowerCase(stem.substr(first));
}

} // namespace quenz

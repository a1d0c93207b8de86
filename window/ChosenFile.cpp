/*
 * Trims a typed file name at both ends unless a file of exactly that name exists.
 */
#include "window/ChosenFile.h"

namespace quenz {

std::filesystem::path ChosenFileName(const std::filesystem::path& chosen)
{
    std::error_code unknown;
    if (std::filesystem::exists(chosen, unknown))
        return chosen;
    const auto& text = chosen.native();
    std::size_t begin = 0;
    std::size_t end = text.size();
    const auto blank = [](auto ch) {
        // Compared as unsigned, since a negative char from a non-ASCII name would otherwise count
        // as blank.
        return static_cast<std::make_unsigned_t<decltype(ch)>>(ch) <= 0x20;
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace quenz

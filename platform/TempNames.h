#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenz {

// .<base>.quenz-, the start of every temporary name of a file named base.
template <typename Char> std::basic_string<Char> TempPrefix(const std::basic_string<Char>& base)
{
    const std::string_view mark = ".quenz-";
    return Char('.') + base + std::basic_string<Char>(mark.begin(), mark.end());
}

// The names of the temporary files a save writes beside a file named base,
// .<base>.quenz-<number in base 36>.tmp, which the next save recognises as
// left over by a killed one. In the system's own characters: char on POSIX,
// wchar_t on Windows.
template <typename Char>
std::basic_string<Char> TempName(const std::basic_string<Char>& base, std::uint64_t number)
{
    std::basic_string<Char> digits;
    do {
        const int digit = int(number % 36);
        digits.insert(digits.begin(), Char(digit < 10 ? '0' + digit : 'a' + digit - 10));
        number /= 36;
    } while (number != 0);
    return TempPrefix(base) + digits + Char('.') + Char('t') + Char('m') + Char('p');
}

template <typename Char>
bool IsLeftoverTempName(std::basic_string_view<Char> name, const std::basic_string<Char>& base)
{
    const std::basic_string<Char> prefix = TempPrefix(base);
    const std::string_view end = ".tmp";
    const std::basic_string<Char> ending(end.begin(), end.end());
    if (name.size() <= prefix.size() + ending.size() || !name.starts_with(prefix) ||
        !name.ends_with(ending))
        return false;
    for (const Char c : name.substr(prefix.size(), name.size() - prefix.size() - ending.size())) {
        if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('z'))))
            return false;
    }
    return true;
}

} // namespace quenz

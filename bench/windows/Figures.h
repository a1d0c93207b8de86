#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>
#include <windows.h>

namespace quenz::bench {

// Milliseconds between two readings of the performance counter, which is one
// clock for every process of the machine.
inline double Milliseconds(LONGLONG from, LONGLONG to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return double(to - from) * 1000.0 / double(frequency.QuadPart);
}

inline LONGLONG Counter()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// One line: the median, and the fastest and slowest run around it.
inline void PrintFigures(const char* what, const std::vector<double>& ms)
{
    const auto [fastest, slowest] = std::minmax_element(ms.begin(), ms.end());
    std::printf("  %-44s median %8.1f ms   (%.1f .. %.1f, %zu runs)\n", what, Median(ms), *fastest,
                *slowest, ms.size());
}

} // namespace quenz::bench

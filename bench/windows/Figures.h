#pragma once

#include "bench/support/Statistics.h"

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

// One line: the median, and the fastest and slowest run around it.
inline void PrintFigures(const char* what, const std::vector<double>& ms)
{
    const auto [fastest, slowest] = std::minmax_element(ms.begin(), ms.end());
    std::printf("  %-44s median %8.1f ms   (%.1f .. %.1f, %zu runs)\n", what, Median(ms), *fastest,
                *slowest, ms.size());
}

} // namespace quenz::bench

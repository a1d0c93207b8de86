/*
 * Reduces a non-empty list of samples to its median or minimum.
 */
#pragma once

#include <algorithm>
#include <vector>

namespace quenz::bench {

// Sorts its own copy, so the caller's order stays; 4, 1, 10, 2 gives 3.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Fastest(const std::vector<double>& values)
{
    // An empty list would dereference end().
    return *std::min_element(values.begin(), values.end());
}

} // namespace quenz::bench

#pragma once

#include <algorithm>
#include <vector>

// The median of the benchmarks' rounds: a busy machine's slow rounds do not move it.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

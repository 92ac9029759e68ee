#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavrin::bench {

// The sample at fraction q of the sorted samples (0.5 the median), the nearest rank; 0 without samples.
inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::size_t(q * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace tavrin::bench

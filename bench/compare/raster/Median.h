// The middle of a set of timings: robust against the odd run that the machine slowed down.
#pragma once

#include <algorithm>
#include <vector>

namespace compare {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace compare

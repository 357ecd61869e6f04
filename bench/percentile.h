// The value below which a share of the measurements lie (0.5 the median, 0.9 the 90th
// percentile): the nearest measurement, no interpolation. For the benchmarks that report a
// spread rather than a mean.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench_support {

inline double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace bench_support

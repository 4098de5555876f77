// The figures the benchmark programs draw from their samples: the median of a round's times
// and the exponent of a cost's growth. Nothing of the library, so that every program may use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace BenchSupport {

// The median of samples (the mean of the middle two for an even count).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The exponent k of time = c * size^k fitted by least squares over the log-log points (size,
// time), every size and time above 0: 1 is linear, 2 quadratic, about 0 constant. 0 for fewer
// than two distinct sizes.
inline double FittedExponent(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return 0.0;
  const double count = static_cast<double>(points.size());
  double mx = 0.0, my = 0.0;
  for (const auto& p : points) {
    mx += std::log(p.first);
    my += std::log(p.second);
  }
  mx /= count;
  my /= count;
  double sxy = 0.0, sxx = 0.0;
  for (const auto& p : points) {
    sxy += (std::log(p.first) - mx) * (std::log(p.second) - my);
    sxx += (std::log(p.first) - mx) * (std::log(p.first) - mx);
  }
  return sxx > 0.0 ? sxy / sxx : 0.0;
}

}  // namespace BenchSupport

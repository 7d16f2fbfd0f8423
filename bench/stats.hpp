/*
 * Picks order statistics from a copy of the samples, so the caller's order is kept and no result
 * is interpolated.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vek::bench {

// Nearest-rank percentile (p from 0 to 100); 0 for no values.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  // Ranks count from 1: four values at p = 50 give rank 2, index 1. The clamp lifts the rank 0 of
  // p = 0 to the smallest value.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double median(std::vector<double> values) { return percentile(std::move(values), 50.0); }

}  // namespace vek::bench

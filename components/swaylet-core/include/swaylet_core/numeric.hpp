#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace swaylet_core {

// Converts a float to an integer type the way sizes computed in floats need
// it: the fraction is cut off, values beyond the type's range give its
// nearest end, and NaN gives 0. A plain cast is undefined out of range.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr Float lowest = static_cast<Float>(std::numeric_limits<Int>::min());
  // max() may not be representable: compare against 2^digits instead.
  constexpr Float above_max = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * 2;
  if (value <= lowest) {
    return std::numeric_limits<Int>::min();
  }
  if (value >= above_max) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(value);
}

}  // namespace swaylet_core

#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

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

// Sums and differences of numbers read from files or servers, which can be
// anything: a result beyond the type's range gives its nearest end instead
// of wrapping round (or of undefined behaviour, for signed types).
template <std::integral Int>
constexpr Int saturating_add(Int a, Int b) {
  Int sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
  }
  return sum;
}

template <std::integral Int>
constexpr Int saturating_sub(Int a, Int b) {
  Int difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) {
    return b < 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
  }
  return difference;
}

// An unsigned decimal number the way the standard integer readers take it:
// ASCII digits with at most one leading '+'; none for anything else (a '-',
// white space, no digits) or for a value beyond the type's range.
template <std::unsigned_integral Int = std::uint64_t>
constexpr std::optional<Int> read_decimal(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  Int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<Int>(c - '0');
    if (value > (std::numeric_limits<Int>::max() - digit) / 10) {
      return std::nullopt;
    }
    value = static_cast<Int>(value * 10 + digit);
  }
  return value;
}

}  // namespace swaylet_core

/*
 * Turns stored sizes, cord lengths and opacities into values within fixed limits, and maps between
 * size names and scales through one table.
 */
#include "charm/charm_scale.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_desktop::controller {

namespace {

struct SizeChoiceRow {
  std::string_view key;
  float scale;
};
constexpr SizeChoiceRow kSizeChoices[] = {
    {"small", 1.0f}, {"medium", 1.4f}, {"large", 1.8f}, {"extra-large", 2.3f}};

float clamp_or(float value, float low, float high, float fallback) {
  // Must come before the clamp, which would pass NaN through. Infinity also takes the fallback,
  // not the nearer limit.
  if (!std::isfinite(value))
    return fallback;
  return std::clamp(value, low, high);
}

}  // namespace

std::optional<float> size_choice_scale(std::string_view key) {
  for (const SizeChoiceRow& row : kSizeChoices) {
    if (row.key == key)
      return row.scale;
  }
  return std::nullopt;
}

float effective_size_scale(const Preferences& preferences, const std::optional<std::string>& size) {
  // With the choice large, a stored 1.4 gives 1.8, while a stored 2.0 stays 2.0 and a stored 3.0
  // becomes 2.6.
  if (preferences.size_scale == kDefaultSizeScale) {
    if (size) {
      if (auto scale = size_choice_scale(*size))
        return *scale;
    }
    return kDefaultSizeScale;
  }
  return limited_size_scale(preferences.size_scale);
}

float limited_size_scale(float size_scale) {
  return clamp_or(size_scale, 1.0f, 2.6f, kDefaultSizeScale);
}

float effective_cord_scale(float cord_scale) {
  return clamp_or(cord_scale, 0.1f, 2.0f, 0.5f);
}

float limited_opacity(float opacity) {
  return clamp_or(opacity, 0.3f, 1.0f, 1.0f);
}

std::string_view nearest_size_key(float size_scale) {
  const SizeChoiceRow* best = &kSizeChoices[0];
  for (const SizeChoiceRow& row : kSizeChoices) {
    // The strict comparison keeps the earlier, smaller row on a tie. For 1.5 the distances are
    // 0.5, 0.1, 0.3 and 0.8, so medium wins.
    if (std::fabs(row.scale - size_scale) < std::fabs(best->scale - size_scale))
      best = &row;
  }
  return best->key;
}

}  // namespace swaylet_desktop::controller

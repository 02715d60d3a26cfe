#include "swaylet_core/display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace swaylet_core::display {

std::vector<DisplayInfo> in_reading_order(std::vector<DisplayInfo> displays) {
  // A NaN x makes both "less" tests false, so such displays tie without looking
  // at y, as the ordering promises.
  std::stable_sort(displays.begin(), displays.end(),
                   [](const DisplayInfo& a, const DisplayInfo& b) {
                     if (a.frame.x < b.frame.x)
                       return true;
                     if (b.frame.x < a.frame.x)
                       return false;
                     if (std::isnan(a.frame.x) || std::isnan(b.frame.x))
                       return false;
                     return a.frame.y < b.frame.y;
                   });
  return displays;
}

std::uint32_t whole_pixels(double length) {
  if (std::isnan(length))
    return 0;
  const double rounded = std::round(length);
  if (rounded <= 0.0)
    return 0;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  if (rounded >= kMax)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

const DisplayInfo* resolve(const std::vector<DisplayInfo>& displays, const Placement& placement) {
  if (displays.empty())
    return nullptr;
  if (placement.display) {
    for (const DisplayInfo& d : displays) {
      if (d.id == *placement.display)
        return &d;
    }
    if (placement.display_name && placement.display_size) {
      for (const DisplayInfo& d : displays) {
        if (d.name == *placement.display_name &&
            whole_pixels(d.frame.width) == placement.display_size->first &&
            whole_pixels(d.frame.height) == placement.display_size->second) {
          return &d;
        }
      }
    }
  }
  for (const DisplayInfo& d : displays) {
    if (d.primary)
      return &d;
  }
  return &displays.front();
}

}  // namespace swaylet_core::display

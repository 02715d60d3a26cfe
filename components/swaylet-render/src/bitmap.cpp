/*
 * Scans a picture's upper rows from the top down and returns the middle of the first sufficiently
 * opaque run found in the central columns, moved slightly down, or the middle of the top edge when
 * nothing qualifies or pixels are lacking.
 */
#include "swaylet_render/bitmap.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_render::svg {

std::pair<float, float> Bitmap::attach_point() const {
  const std::uint32_t w = width;
  const std::uint32_t h = height;
  const float middle = static_cast<float>(w) / 2.0F;
  if (w == 0) {
    return {0.0F, 0.0F};
  }
  if (h == 0 || pixels.size() < static_cast<std::size_t>(w) * h) {
    return {middle, 0.0F};
  }
  // A fifth of the width is left out on each side: width 12 searches columns 2 to 9.
  const std::uint32_t band_start = w / 5;
  const std::uint32_t band_end = w - w / 5;
  const std::uint32_t searched_rows =
      std::max(static_cast<std::uint32_t>(std::uint64_t{h} * 2 / 5), 1U);
  const auto solid = [](std::uint32_t pixel) { return (pixel >> 24) >= 0x60; };
  for (std::uint32_t y = 0; y < searched_rows; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
    bool found = false;
    float best_middle = 0.0F;
    float best_distance = 0.0F;
    std::uint32_t x = band_start;
    while (x < band_end) {
      if (!solid(row[x])) {
        ++x;
        continue;
      }
      const std::uint32_t run_start = x;
      while (x < band_end && solid(row[x])) {
        ++x;
      }
      // x is one past the run here, so columns 4 to 6 give (4 + 7) / 2 = 5.5, the run's centre
      // measured from pixel edges.
      const float run_middle = static_cast<float>(run_start + x) / 2.0F;
      const float distance = std::fabs(run_middle - middle);
      if (!found || distance < best_distance) {  // a tie keeps the run further left
        best_middle = run_middle;
        best_distance = distance;
        found = true;
      }
    }
    if (found) {
      return {best_middle, static_cast<float>(y) + std::max(0.015F * static_cast<float>(h), 1.0F)};
    }
  }
  return {middle, 0.0F};
}

}  // namespace swaylet_render::svg

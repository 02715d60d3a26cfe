/*
 * Works out the quick-add box's rectangle in desktop pixels from plain facts about displays,
 * pointer and window. One display is chosen first, then the logical size is multiplied by that
 * display's scale, and the result is positioned inside its frame. Unusable numbers are replaced or
 * clamped on the way, so the rectangle holds ordinary integers.
 */
#include "integration/quick_add_place.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace swaylet_desktop::quick_add {

namespace display = swaylet_core::display;

namespace {

// The right and bottom edges are excluded: between frames starting at 0 and 1920, x = 1920 belongs
// to the second alone.
bool contains(const display::DisplayRect& frame, double x, double y) {
  return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

const display::DisplayInfo* display_at(const std::vector<display::DisplayInfo>& displays, double x,
                                       double y) {
  for (const display::DisplayInfo& each : displays) {
    if (contains(each.frame, x, y))
      return &each;
  }
  return nullptr;
}

const display::DisplayInfo* chosen_display(const PlaceFacts& facts) {
  if (facts.pointer) {
    if (auto* under = display_at(facts.displays, facts.pointer->x, facts.pointer->y))
      return under;
  }
  if (facts.window) {
    // The window's centre decides, so a box lying across two displays counts as being on the one
    // that holds its middle.
    const double cx = static_cast<double>(facts.window->x) + facts.window->width / 2.0;
    const double cy = static_cast<double>(facts.window->y) + facts.window->height / 2.0;
    if (auto* current = display_at(facts.displays, cx, cy))
      return current;
  }
  for (const display::DisplayInfo& each : facts.displays) {
    if (each.primary)
      return &each;
  }
  return nullptr;
}

// Rounded half away from zero into the range a window position takes.
std::int64_t whole(double value) {
  // Tested first because clamping lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(value))
    return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int64_t>(std::clamp(std::round(value), lo, hi));
}

}  // namespace

std::optional<PixelRect> place(const PlaceFacts& facts) {
  const display::DisplayInfo* on = chosen_display(facts);
  if (!on)
    return std::nullopt;
  // NaN needs its own test, as std::max would hand it back here. Scales below 1 are raised to 1.
  const double scale = std::isnan(on->scale) ? 1.0 : std::max(on->scale, 1.0);
  const double height =
      facts.inner_height && *facts.inner_height > 0 && std::isfinite(*facts.inner_height)
          ? *facts.inner_height
          : kHeight;
  const double width_px = kWidth * scale;
  const double height_px = height * scale;
  PixelRect rect;
  rect.width = std::max<std::int64_t>(whole(width_px), 0);
  rect.height = std::max<std::int64_t>(whole(height_px), 0);
  // On a 1920 by 1080 frame at the origin with scale 1 and height 470, x is (1920 - 600) / 2 = 660
  // and y is 610 / 3, rounded to 203.
  rect.x = whole(on->frame.x + (on->frame.width - width_px) / 2.0);
  // For a box taller than the display the free height is negative; the floor of 0 keeps its top
  // edge at the top of the frame.
  rect.y = whole(on->frame.y + std::max((on->frame.height - height_px) / 3.0, 0.0));
  return rect;
}

}  // namespace swaylet_desktop::quick_add

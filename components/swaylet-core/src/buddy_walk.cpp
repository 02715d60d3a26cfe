/*
 * Works out where the walking buddy enters, stops and leaves on a display, and where it is at a
 * given moment. walk_frame supplies the three x positions, slide_seconds the time between two of
 * them, and slide_x the position after part of that time.
 */
#include "swaylet_core/buddy_walk.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_core::buddy {

namespace {

using display::DisplayInfo;
using display::DisplayRect;

// Open intervals: displays that merely touch do not overlap.
bool overlaps(const DisplayRect& r, double x0, double x1, double y0, double y1) {
  return r.x < x1 && x0 < r.x + r.width && r.y < y1 && y0 < r.y + r.height;
}

}  // namespace

std::optional<WalkFrame> walk_frame(const std::vector<display::DisplayInfo>& displays,
                                    const std::optional<std::string>& chosen) {
  const DisplayInfo* display = nullptr;
  if (chosen) {
    const auto it = std::ranges::find(displays, *chosen, &DisplayInfo::id);
    display = it == displays.end() ? nullptr : &*it;
  }
  if (!display) {
    // An unknown or absent choice falls back to the primary display, then to the first one.
    const auto it = std::ranges::find_if(displays, &DisplayInfo::primary);
    display = it != displays.end() ? &*it : displays.empty() ? nullptr : &displays.front();
  }
  if (!display) {
    return std::nullopt;
  }
  const DisplayRect& v = display->visible_frame;
  const double scale = std::max(display->scale, 1.0);
  WalkFrame f;
  f.width = std::min(v.width, kWalkerWidth * scale);
  f.height = std::min(v.height, kWalkerHeight * scale);
  f.y = std::round(v.y + v.height - f.height);
  // By default the walk starts and ends just outside the visible frame. Where a neighbouring
  // display covers that strip, the loop below moves the end inside, so the figure does not show up
  // on the neighbour.
  f.start_x = v.x - f.width;
  f.exit_x = v.x + v.width;
  f.centre_x = std::round(v.x + (v.width - f.width) / 2);
  for (const DisplayInfo& other : displays) {
    if (other.id == display->id) {
      continue;
    }
    if (overlaps(other.frame, f.start_x, v.x, f.y, f.y + f.height)) {
      f.start_x = v.x;
    }
    if (overlaps(other.frame, v.x + v.width, v.x + v.width + f.width, f.y, f.y + f.height)) {
      f.exit_x = v.x + v.width - f.width;
    }
  }
  f.start_x = std::round(f.start_x);
  f.exit_x = std::round(f.exit_x);
  return f;
}

double slide_seconds(double from, double to, double width, bool reduce_motion) {
  if (reduce_motion || width <= 0) {
    return 0;
  }
  // The speed is half the walker's width per second: at width 200, a way of 400 takes 4 seconds.
  return std::abs(to - from) / (width / kWalkerWidth * (kWalkerWidth / 2));
}

double slide_x(double from, double to, double elapsed, double duration) {
  // A duration of 0 jumps straight to the end.
  const double progress = duration <= 0 ? 1.0 : std::clamp(elapsed / duration, 0.0, 1.0);
  return std::round(from + (to - from) * progress);
}

}  // namespace swaylet_core::buddy

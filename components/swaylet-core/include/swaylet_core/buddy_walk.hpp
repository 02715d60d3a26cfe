#pragma once

// Where the desk buddy's window walks: along the bottom of the charm's
// display, in from just off the left edge and out past the right one, and
// how fast. Desktop pixels throughout (the space of DisplayInfo's frames).

#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/display.hpp"

namespace swaylet_core::buddy {

// The walker window's size in logical pixels.
inline constexpr double kWalkerWidth = 340;
inline constexpr double kWalkerHeight = 440;

struct WalkFrame {
  double start_x = 0;   // left edge as the walk-in begins
  double centre_x = 0;  // left edge while the buddy stands
  double exit_x = 0;    // left edge as the walk-out ends
  double y = 0;         // top edge: the bottom sits on the visible frame's bottom
  double width = 0;
  double height = 0;

  friend bool operator==(const WalkFrame&, const WalkFrame&) = default;
};

// The frame on the chosen display (else the primary one, else the first).
// A neighbouring display at either side keeps the walk inside this one, so
// the window never shows on another screen. None without displays.
std::optional<WalkFrame> walk_frame(const std::vector<display::DisplayInfo>& displays,
                                    const std::optional<std::string>& chosen);

// Seconds a slide from `from` to `to` takes: half the window's width a
// second; 0 when the system asks for reduced motion.
double slide_seconds(double from, double to, double width, bool reduce_motion);

// The left edge `elapsed` seconds into a slide, rounded to whole pixels; the
// end once the duration has passed (at once for a duration of 0 or less).
double slide_x(double from, double to, double elapsed, double duration);

}  // namespace swaylet_core::buddy

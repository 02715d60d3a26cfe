#pragma once

// Where the quick-add box goes: the display under the pointer, else the one
// the window is on, else the primary display; on it the box is 600 points
// wide, centred, a third of the free height down. A plain function, so the
// choice is tested without a desktop.

#include <cstdint>
#include <optional>
#include <vector>

#include "integration/desktop_port.hpp"
#include "swaylet_core/display.hpp"

namespace swaylet_desktop::quick_add {

inline constexpr double kWidth = 600.0;   // logical points
inline constexpr double kHeight = 470.0;  // when the window's own can't be read

struct PlaceFacts {
  std::vector<swaylet_core::display::DisplayInfo> displays;
  std::optional<PixelPoint> pointer;
  std::optional<PixelRect> window;     // its outer rectangle, while it shows
  std::optional<double> inner_height;  // logical points
};

// Size and place in desktop pixels; none when no display is found (the
// window is then centred as it is).
std::optional<PixelRect> place(const PlaceFacts& facts);

}  // namespace swaylet_desktop::quick_add

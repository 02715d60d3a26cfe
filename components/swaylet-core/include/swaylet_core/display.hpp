#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::display {

// Desktop pixels, origin at the top left of the desktop, y growing downward.
struct DisplayRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

struct DisplayInfo {
  std::string id;  // stable across runs and reconnections (see the platform's enumerate)
  std::string name;
  DisplayRect frame;
  DisplayRect visible_frame;  // the part not covered by panels and docks
  double scale = 1.0;         // pixels per point
  bool primary = false;

  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// Where the charm hangs. The name and size let a display that came back under
// another id (a different port, say) still be found.
struct Placement {
  std::optional<std::string> display;
  std::optional<std::string> display_name;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> display_size;  // frame width, height
  float x_fraction = 0.5f;

  friend bool operator==(const Placement&, const Placement&) = default;
};

// The "placement" object of the state file: "display", "displayName",
// "displaySize" ([width, height] or null) and the required "xFraction".
// Unknown keys are skipped; a key given twice is refused.
std::expected<Placement, json::Error> read_placement(const json::Value& value);
// All four keys in that order, an absent value as null.
json::Value write_placement(const Placement& placement);

// Left to right, then top to bottom; displays that compare equal keep their order.
std::vector<DisplayInfo> in_reading_order(std::vector<DisplayInfo> displays);

// The display a saved placement means: its id, else the same name and pixel
// size, else the primary display, else the first one. Null only for an empty list.
const DisplayInfo* resolve(const std::vector<DisplayInfo>& displays, const Placement& placement);

// A frame length in whole pixels as a placement stores it: rounded half away
// from zero and limited to 0..4294967295, NaN giving 0.
std::uint32_t whole_pixels(double length);

}  // namespace swaylet_core::display

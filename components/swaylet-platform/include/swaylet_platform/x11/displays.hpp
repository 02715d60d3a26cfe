#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/display.hpp"
#include "swaylet_platform/edid.hpp"

namespace swaylet_platform::x11::displays {

// A rectangle as GDK reports it: application pixels (points), y downward.
struct PointRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the desktop says about one monitor, before it becomes a DisplayInfo.
struct MonitorFacts {
  std::uint32_t number = 0;                // position in GDK's monitor list
  std::string connector;                   // XRandR output name ("eDP-1", "HDMI-2"), may be empty
  std::optional<edid::Identity> identity;  // from the output's EDID, when it has a readable one
  PointRect geometry;
  PointRect workarea;
  int scale = 1;
  bool primary = false;
};

// "x11-" and the EDID vendor, model and serial as eight hex digits each when
// any of them is not 0; else "x11-builtin" for a laptop panel; else
// "x11-display-" and the monitor's number.
std::string display_id(const MonitorFacts& monitor);

// A laptop's own panel, told by the connector types that only internal panels use.
bool is_builtin_connector(const std::string& connector);

swaylet_core::display::DisplayInfo describe(const MonitorFacts& monitor);

// Every monitor of the default GDK display, in reading order. Main thread only;
// empty when GTK has no display.
std::vector<swaylet_core::display::DisplayInfo> enumerate();

}  // namespace swaylet_platform::x11::displays

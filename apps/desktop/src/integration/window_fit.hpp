#pragma once

// Where the main window goes: sized to the charm's display (never larger than
// its default), centred on the whole display, then pushed inside the part not
// covered by panels, title bar included.

#include <cstdint>
#include <optional>

#include "swaylet_core/display.hpp"

namespace swaylet_desktop::window_fit {

inline constexpr double kDefaultWidth = 1180.0;
inline constexpr double kDefaultHeight = 760.0;
inline constexpr double kMinWidth = 700.0;
inline constexpr double kMinHeight = 480.0;

// Logical points, before the window exists.
struct LogicalFit {
  double width = kDefaultWidth;
  double height = kDefaultHeight;
  double min_width = kMinWidth;
  double min_height = kMinHeight;
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const LogicalFit&, const LogicalFit&) = default;
};

LogicalFit fit_logical(const swaylet_core::display::DisplayInfo& display);

// Physical pixels, for a window that was built without a display and is
// fitted afterwards. The allowance is the outer
// minus the inner size, when the built window could tell.
struct FrameAllowance {
  double dx = 0.0;
  double dy = 0.0;
};

struct PhysicalFit {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const PhysicalFit&, const PhysicalFit&) = default;
};

PhysicalFit fit_physical(const swaylet_core::display::DisplayInfo& display,
                         std::optional<FrameAllowance> frame);

}  // namespace swaylet_desktop::window_fit

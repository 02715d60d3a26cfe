/*
 * Works out the main window's size, minimum size and position from a display's frame and visible
 * frame. fit_logical divides the rectangles by the scale and works in points, while fit_physical
 * keeps them as given and multiplies the constants by the scale. Both settle the size first, then
 * call place once per axis with the outer length. Nothing is kept between calls.
 */
#include "integration/window_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace swaylet_desktop::window_fit {
namespace {

using swaylet_core::display::DisplayInfo;
using swaylet_core::display::DisplayRect;

// Room left around the window (24 on each side) and for the title bar.
constexpr double kMargin = 48.0;
constexpr double kTitleBar = 28.0;

// std::max would pass a NaN through, hence the separate test. The result is at least 1, so divided
// never divides by zero.
double scale_of(const DisplayInfo& display) {
  return std::isnan(display.scale) ? 1.0 : std::max(display.scale, 1.0);
}

DisplayRect divided(const DisplayRect& r, double s) {
  return {r.x / s, r.y / s, r.width / s, r.height / s};
}

// Centred on the whole frame, then kept inside the visible frame; when the
// window is larger than the visible frame its leading edge wins.
double place(double frame_start, double frame_length, double visible_start, double visible_length,
             double outer_length) {
  const double centred = frame_start + (frame_length - outer_length) / 2.0;
  // std::clamp needs its upper bound at or above its lower one. A 600 window in a visible 0 to 500
  // gives -100, raised to 0, so it starts at 0.
  const double last = std::max(visible_start + visible_length - outer_length, visible_start);
  return std::round(std::clamp(centred, visible_start, last));
}

std::uint32_t to_u32(double v) {
  if (std::isnan(v) || v <= 0.0)
    return 0;
  // Casting a double outside the target's range is undefined, so the limits are handled before the
  // cast.
  if (v >= 4294967295.0)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::round(v));
}

std::int32_t to_i32(double v) {
  if (std::isnan(v))
    return 0;
  if (v <= -2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483647.0)
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::round(v));
}

}  // namespace

LogicalFit fit_logical(const DisplayInfo& display) {
  const double s = scale_of(display);
  const DisplayRect f = divided(display.frame, s);
  const DisplayRect v = divided(display.visible_frame, s);
  LogicalFit out;
  // A visible width of 1000 points gives 952; 1440 gives 1392, cut to 1180.
  out.width = std::round(std::min(std::max(v.width - kMargin, 1.0), kDefaultWidth));
  out.height = std::round(std::min(std::max(v.height - kMargin - kTitleBar, 1.0), kDefaultHeight));
  // The minimum must not exceed the size: a width of 552 lowers it from 700 to 552.
  out.min_width = std::min(out.width, kMinWidth);
  out.min_height = std::min(out.height, kMinHeight);
  out.x = place(f.x, f.width, v.x, v.width, out.width);
  out.y = place(f.y, f.height, v.y, v.height, out.height + kTitleBar);
  return out;
}

PhysicalFit fit_physical(const DisplayInfo& display, std::optional<FrameAllowance> frame) {
  const double s = scale_of(display);
  const DisplayRect& f = display.frame;
  const DisplayRect& v = display.visible_frame;
  const double dx = frame ? std::max(frame->dx, 0.0) : 0.0;
  // Without an allowance the height still reserves 32 points, scaled to pixels.
  const double dy = frame ? std::max(frame->dy, 0.0) : 32.0 * s;  // a typical title bar
  const double w =
      std::round(std::min(kDefaultWidth * s, std::max(v.width - kMargin * s - dx, 1.0)));
  const double h =
      std::round(std::min(kDefaultHeight * s, std::max(v.height - kMargin * s - dy, 1.0)));
  PhysicalFit out;
  out.width = to_u32(w);
  out.height = to_u32(h);
  out.min_width = to_u32(std::min(kMinWidth * s, w));
  out.min_height = to_u32(std::min(kMinHeight * s, h));
  out.x = to_i32(place(f.x, f.width, v.x, v.width, w + dx));
  out.y = to_i32(place(f.y, f.height, v.y, v.height, h + dy));
  return out;
}

}  // namespace swaylet_desktop::window_fit

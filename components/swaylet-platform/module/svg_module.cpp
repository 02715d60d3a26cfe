// The SVG drawing module: rasterize_svg with librsvg and libxml2, which the
// program loads only when it has a picture to draw.

#include <type_traits>

#include "swaylet_platform/x11/svg_drawing.hpp"
#include "swaylet_render/svg.hpp"

extern "C" __attribute__((visibility("default"))) bool swaylet_draw_svg_v1(
    std::string_view svg, std::uint32_t longest_side, swaylet_render::svg::Bitmap* picture,
    std::string* error) {
  auto drawn = swaylet_render::svg::rasterize_svg(svg, longest_side);
  if (!drawn) {
    *error = drawn.error().text();
    return false;
  }
  *picture = std::move(*drawn);
  return true;
}

// The entry's type is the one the program calls through.
static_assert(
    std::is_same_v<decltype(&swaylet_draw_svg_v1), swaylet_platform::x11::svg_drawing::Entry>);

#pragma once

// SVG pictures drawn by the helper process (worker_process): librsvg and
// the document filter's libraries are never mapped in this program.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_platform::x11::svg_drawing {

// The SVG document drawn so its longer side is `longest_side` pixels, with
// every bound of swaylet_render::svg::rasterize_svg; the error's text when it
// cannot be drawn or the helper fails. Blocks until drawn; any thread.
std::expected<swaylet_render::svg::Bitmap, std::string> draw(std::string_view svg,
                                                             std::uint32_t longest_side);

}  // namespace swaylet_platform::x11::svg_drawing

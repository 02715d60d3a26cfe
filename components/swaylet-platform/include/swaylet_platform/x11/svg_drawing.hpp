#pragma once

// SVG pictures drawn by the helper process (worker_process): librsvg and
// the document filter's libraries are never mapped in this program.

#include <chrono>
#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_render/bitmap.hpp"

namespace swaylet_platform::x11::svg_drawing {

// How long the helper may draw one picture. The drawing's budget keeps every
// picture it lets through far below this; a picture still drawing then is
// refused as svg_wire::kTooLongText.
inline constexpr std::chrono::seconds kTimeLimit{10};

// The SVG document drawn so its longer side is `longest_side` pixels, with
// every bound of swaylet_render::svg::rasterize_svg, or why not (lasting when
// the drawing itself refused or took too long). Blocks for the drawing, and
// ends at once when `stop` is requested; any thread but the main one.
std::expected<swaylet_render::svg::Bitmap, svg_wire::DrawError> draw(
    std::string_view svg, std::uint32_t longest_side, std::stop_token stop = {},
    std::chrono::milliseconds time_limit = kTimeLimit);

}  // namespace swaylet_platform::x11::svg_drawing

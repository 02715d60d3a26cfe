#pragma once

// SVG pictures drawn by a module of their own (libswaylet_svg.so), loaded at
// the first drawing: librsvg and the document filter's libraries stay out of
// a process whose pictures were all drawn before (see the application's
// picture cache). The module and the program are built together, so the
// entry is plain C++; its name carries its version.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_platform::x11::svg_drawing {

inline constexpr std::string_view kModuleName = "libswaylet_svg.so";
inline constexpr const char* kEntryName = "swaylet_draw_svg_v1";

// swaylet_render::svg::rasterize_svg: true with the picture in `picture`,
// else false with the error's text in `error`.
using Entry = bool (*)(std::string_view svg, std::uint32_t longest_side,
                       swaylet_render::svg::Bitmap* picture, std::string* error);

// The SVG document drawn so its longer side is `longest_side` pixels, with
// every bound of rasterize_svg; the error's text when it cannot be drawn or
// the module does not load. Any thread.
std::expected<swaylet_render::svg::Bitmap, std::string> draw(std::string_view svg,
                                                             std::uint32_t longest_side);

}  // namespace swaylet_platform::x11::svg_drawing

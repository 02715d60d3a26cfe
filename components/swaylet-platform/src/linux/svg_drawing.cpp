#include "swaylet_platform/x11/svg_drawing.hpp"

#include "swaylet_platform/x11/module_loader.hpp"

#ifndef SWAYLET_SVG_MODULE_BUILD_DIR
#define SWAYLET_SVG_MODULE_BUILD_DIR ""
#endif

namespace swaylet_platform::x11::svg_drawing {

std::expected<swaylet_render::svg::Bitmap, std::string> draw(std::string_view svg,
                                                             std::uint32_t longest_side) {
  static const std::expected<void*, std::string> entry = module_loader::open_entry(
      kModuleName, SWAYLET_SVG_MODULE_BUILD_DIR, "SVG drawing", kEntryName);
  if (!entry)
    return std::unexpected(entry.error());
  swaylet_render::svg::Bitmap picture;
  std::string error;
  if (!reinterpret_cast<Entry>(*entry)(svg, longest_side, &picture, &error))
    return std::unexpected(std::move(error));
  return picture;
}

}  // namespace swaylet_platform::x11::svg_drawing

#pragma once

// Charm pictures drawn from SVG, kept in a folder of the application's by the
// picture's SHA-256 and pixel size, so that a start with an unchanged charm
// and scale draws nothing and never loads the SVG library (several megabytes
// the resting process would keep). A damaged or foreign file is ignored and
// the picture drawn again; a folder that cannot be written only costs a
// drawing at the next start.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_desktop::picture_cache {

using Bitmap = swaylet_render::svg::Bitmap;
using Draw = std::function<std::expected<Bitmap, std::string>(std::string_view svg,
                                                              std::uint32_t longest_side)>;

// The most recently used pictures kept; older ones go when a new one is kept.
inline constexpr std::size_t kKeptPictures = 8;

// The file a picture is kept in: "<SHA-256 of the SVG text>-<longest side>.pixels".
std::filesystem::path file_for(const std::filesystem::path& folder, std::string_view svg,
                               std::uint32_t longest_side);

class PictureCache {
 public:
  // `draw` draws what the folder does not hold (the helper process's drawing).
  PictureCache(std::filesystem::path folder, Draw draw);

  // The kept picture when its file is sound, else the drawing, kept for next
  // time when it succeeds. A failed drawing is never kept.
  std::expected<Bitmap, std::string> picture(std::string_view svg, std::uint32_t longest_side);

 private:
  std::filesystem::path folder_;
  Draw draw_;
};

}  // namespace swaylet_desktop::picture_cache

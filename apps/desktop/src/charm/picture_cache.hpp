#pragma once

// Charm pictures drawn from SVG, kept in a folder of the application's by the
// picture's SHA-256 and pixel size, so that a start with an unchanged charm
// and scale draws nothing and never loads the SVG library (several megabytes
// the resting process would keep). A picture the drawing refused or gave up
// on as too long is remembered there too, so that it is not drawn again at
// each start or show (until another version of the program, whose drawing
// may differ). A damaged or foreign file is ignored and the picture drawn
// again; a folder that cannot be written only costs a drawing at the next
// start.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_render/bitmap.hpp"

namespace swaylet_desktop::picture_cache {

using Bitmap = swaylet_render::svg::Bitmap;
using DrawError = swaylet_platform::svg_wire::DrawError;
using Draw = std::function<std::expected<Bitmap, DrawError>(
    std::string_view svg, std::uint32_t longest_side, std::stop_token stop)>;

// The most recently used pictures kept, and as many refusals; older ones go
// when a new one is kept.
inline constexpr std::size_t kKeptPictures = 8;

// The file a picture is kept in: "<SHA-256 of the SVG text>-<longest side>.pixels".
std::filesystem::path file_for(const std::filesystem::path& folder, std::string_view svg,
                               std::uint32_t longest_side);
// The file a refusal is remembered in: the same name ending ".refused".
std::filesystem::path refusal_file_for(const std::filesystem::path& folder, std::string_view svg,
                                       std::uint32_t longest_side);

class PictureCache {
 public:
  // `draw` draws what the folder does not hold (the helper process's drawing).
  PictureCache(std::filesystem::path folder, Draw draw);

  // What is known without drawing: the kept picture when its file is sound,
  // or the refusal remembered; none when it must be drawn. Quick: for the
  // main thread.
  std::optional<std::expected<Bitmap, std::string>> known(std::string_view svg,
                                                          std::uint32_t longest_side) const;
  // Draws the picture and keeps it, or remembers why the drawing refused it;
  // a failure of the helper (which a later try may not meet) is not
  // remembered. Blocks for the drawing: never on the main thread.
  std::expected<Bitmap, std::string> draw(std::string_view svg, std::uint32_t longest_side,
                                          std::stop_token stop = {}) const;
  // known(), else draw().
  std::expected<Bitmap, std::string> picture(std::string_view svg,
                                             std::uint32_t longest_side) const;

 private:
  std::filesystem::path folder_;
  Draw draw_;
};

}  // namespace swaylet_desktop::picture_cache

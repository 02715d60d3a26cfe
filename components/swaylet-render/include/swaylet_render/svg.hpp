#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swaylet_render::svg {

// A picture in the canvas's pixel format: premultiplied, alpha in bits 24-31, then red, green,
// blue; pixel (x, y) is entry y x width + x. Every operation of this library makes bitmaps whose
// `pixels` hold exactly width x height entries and guards against any that do not.
struct Bitmap {
  std::vector<std::uint32_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  [[nodiscard]] bool is_consistent() const {
    return pixels.size() == static_cast<std::size_t>(width) * height;
  }
  // Where the cord meets the picture when the charm names no point: the middle of the solid run
  // nearest the centre in the first row of the top two fifths that has one, a little below it.
  [[nodiscard]] std::pair<float, float> attach_point() const;

  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

struct SvgError {
  enum class Kind { Invalid, BadSize };

  Kind kind = Kind::BadSize;
  std::string message;  // the parser's or renderer's words, with Invalid

  static SvgError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
  static SvgError bad_size() { return {Kind::BadSize, {}}; }
  // "invalid SVG: {message}" or "invalid SVG or target size".
  [[nodiscard]] std::string text() const;

  friend bool operator==(const SvgError&, const SvgError&) = default;
};

inline constexpr std::uint32_t kMaxSvgSide = 2048;

// Draws the SVG document so that its longer side is `longest_side` pixels (1..=2048). The document
// is outside input: it is drawn without text, without raster pictures embedded in it, and without
// reading any file or network resource; nested SVG pictures are drawn.
[[nodiscard]] std::expected<Bitmap, SvgError> rasterize_svg(std::string_view text,
                                                            std::uint32_t longest_side);

}  // namespace swaylet_render::svg

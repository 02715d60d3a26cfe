#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_render::image {

using svg::Bitmap;

struct ImageError {
  enum class Kind { Invalid, TooLarge, BadSize };

  Kind kind = Kind::BadSize;
  std::string message;       // the decoder's words, with Invalid
  std::uint32_t width = 0;   // with TooLarge
  std::uint32_t height = 0;  // with TooLarge

  static ImageError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
  static ImageError too_large(std::uint32_t width, std::uint32_t height) {
    return {Kind::TooLarge, {}, width, height};
  }
  static ImageError bad_size() { return {}; }
  // "invalid image: {}", "PNG too large: {}x{}" (WebP too) or "invalid target size".
  [[nodiscard]] std::string text() const;

  friend bool operator==(const ImageError&, const ImageError&) = default;
};

// Decoded pictures are refused beyond this many pixels per side, before their data is decoded.
inline constexpr std::uint32_t kMaxDecodedSide = 4096;
// Every resize target is 1..=kMaxTargetSide pixels per side.
inline constexpr std::uint32_t kMaxTargetSide = 2048;

[[nodiscard]] std::expected<Bitmap, ImageError> decode_png(std::span<const std::uint8_t> bytes);
// A still picture, or the first frame of an animated one as composed on its canvas.
[[nodiscard]] std::expected<Bitmap, ImageError> decode_webp(std::span<const std::uint8_t> bytes);

// Cell `index` of a sheet of columns x rows equal cells, frames running left to right, then top to
// bottom; pixels left over at the right and bottom edges belong to no cell.
[[nodiscard]] std::optional<Bitmap> sheet_cell(const Bitmap& sheet, std::uint32_t columns,
                                               std::uint32_t rows, std::uint32_t index);

[[nodiscard]] std::expected<Bitmap, ImageError> resize_exact(const Bitmap& source,
                                                             std::uint32_t width,
                                                             std::uint32_t height);
// Proportions kept, the longer side becomes `longest_side`; the shorter never drops below 1.
[[nodiscard]] std::expected<Bitmap, ImageError> resize_longest(const Bitmap& source,
                                                               std::uint32_t longest_side);

// The two steps of resizing, exposed for their own tests: 2 x 2 averaging to half the size, and
// bilinear sampling with pixel centres aligned. Both expect a consistent, non-empty source.
[[nodiscard]] Bitmap halve(const Bitmap& source);
[[nodiscard]] Bitmap resample(const Bitmap& source, std::uint32_t width, std::uint32_t height);

// c x a / 255 rounded to nearest, for straight colour bytes.
[[nodiscard]] constexpr std::uint32_t premultiply(std::uint32_t channel, std::uint32_t alpha) {
  return (channel * alpha + 127) / 255;
}
[[nodiscard]] constexpr std::uint32_t pack_straight(std::uint32_t red, std::uint32_t green,
                                                    std::uint32_t blue, std::uint32_t alpha) {
  return alpha << 24 | premultiply(red, alpha) << 16 | premultiply(green, alpha) << 8 |
         premultiply(blue, alpha);
}

}  // namespace swaylet_render::image

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_render::svg {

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

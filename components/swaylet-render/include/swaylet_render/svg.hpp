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

// What drawing a document costs, known before it is drawn. Every element counts each time it is
// drawn: a `use` draws what it points to once more (a `use` of a `use` multiplies), and so does
// each reference to a pattern, clip path, mask, marker or nested picture. The filters' weight is
// summed over every drawing of a filtered element: a filter weighs what its primitives weigh (1
// each, a turbulence its octaves, a convolution or morphology the cells of its kernel).
struct DrawingCost {
  double elements = 0.0;
  double filter_weight = 0.0;
};

// The budget rasterize_svg keeps to: past it a picture is refused before it is drawn, since a
// drawing cannot be stopped once it has started. Elements drawn, all told:
inline constexpr double kMaxDrawnElements = 20'000;
// The filters' weight times the pixels each drawing covers, at most the whole picture and at least
// this many (a filter's surfaces cost about as much on a small picture):
inline constexpr double kMinFilterPixels = 128.0 * 128.0;
inline constexpr double kMaxFilterWork = 5.0e6;

// The cost of drawing the document as rasterize_svg draws it (text, raster pictures and outside
// references left out), or why it is not a document.
[[nodiscard]] std::expected<DrawingCost, SvgError> drawing_cost(std::string_view text);

// Draws the SVG document so that its longer side is `longest_side` pixels (1..=2048). The document
// is outside input: it is drawn without text, without raster pictures embedded in it, and without
// reading any file or network resource; nested SVG pictures are drawn.
[[nodiscard]] std::expected<Bitmap, SvgError> rasterize_svg(std::string_view text,
                                                            std::uint32_t longest_side);

}  // namespace swaylet_render::svg

#pragma once

// The picture type of this library's drawing: what the canvas draws, what
// decoders and the SVG drawing make.

#include <cstdint>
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

}  // namespace swaylet_render::svg

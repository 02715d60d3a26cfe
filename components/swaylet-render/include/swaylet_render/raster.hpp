#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "swaylet_render/bitmap.hpp"

namespace swaylet_render::raster {

// Straight (not premultiplied) colour of the drawing primitives, nominally 0..1 per channel.
struct Rgba {
  float red = 0.0F;
  float green = 0.0F;
  float blue = 0.0F;
  float alpha = 0.0F;
};

// Software drawing surface: width x height premultiplied pixels, alpha in the top byte, then red,
// green, blue (cairo's ARGB32), row by row from the top. Drawing never allocates and never fails:
// everything is clipped to the canvas.
class Canvas {
 public:
  // The canvas follows the cord length, which a charm's manifest can make huge; each side is
  // capped so that no charm can make the overlay allocate more than 128 MiB of pixels.
  static constexpr std::uint32_t kMaxSide = 8192;
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{8192} * 4096;

  Canvas() = default;
  // Sides beyond the caps are reduced (the width first to kMaxSide, then the height so that the
  // pixel count stays within kMaxPixels); width() and height() tell the size actually made.
  Canvas(std::uint32_t width, std::uint32_t height);

  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] std::span<const std::uint32_t> pixels() const { return pixels_; }
  // Writable pixels: the whole canvas then counts as drawn on.
  [[nodiscard]] std::span<std::uint32_t> pixels() {
    drawn_ = whole();
    return pixels_;
  }

  // The box outside of which every pixel is 0 (none: the whole canvas is
  // clear): what a frame has to clear and show, rather than every pixel.
  struct Box {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t right;   // inclusive
    std::uint32_t bottom;  // inclusive
    friend bool operator==(const Box&, const Box&) = default;
  };
  [[nodiscard]] std::optional<Box> drawn_box() const { return drawn_; }
  [[nodiscard]] std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
  }

  // Makes every pixel 0, touching only the drawn box.
  void clear();
  // Filled disc with a one-pixel soft edge centred on the radius.
  void fill_circle(const Rgba& color, float cx, float cy, float radius);
  // Glow whose opacity falls with the square of the distance from the centre.
  void fill_radial(const Rgba& color, float cx, float cy, float radius);
  // Capsule from (x0, y0) to (x1, y1): a straight line with rounded ends.
  void stroke_line(const Rgba& color, float x0, float y0, float x1, float y1, float width);
  void stroke_circle(const Rgba& color, float cx, float cy, float radius, float width);
  // The bitmap turned by `angle` (radians, clockwise on screen) about its pivot (bitmap pixels),
  // the pivot placed at (x, y); bilinear sampling, composited over the canvas.
  void draw_bitmap_rotated(const svg::Bitmap& bitmap, float pivot_x, float pivot_y, float x,
                           float y, float angle);
  // Fades the whole picture: every byte times the opacity, only for 0 <= opacity < 1.
  void apply_opacity(float opacity);

 private:
  struct Span {
    std::uint32_t first;
    std::uint32_t last;  // inclusive
  };
  static std::optional<Span> clip_span(float low, float high, std::uint32_t size);
  // Blends `color` into every pixel of the box whose coverage, computed at the pixel centre, is
  // above 0.
  template <typename Coverage>
  void shade_box(std::optional<Span> columns, std::optional<Span> rows, const Rgba& color,
                 Coverage coverage);
  void mark(const Span& columns, const Span& rows);
  std::optional<Box> whole() const;

  std::optional<Box> drawn_;
  std::vector<std::uint32_t> pixels_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// Premultiplied source-over of one pixel: each byte becomes min(s + d x (255 - A) / 255, 255),
// the division rounded to nearest in exact integers. `source_alpha` is A, the source's alpha byte.
[[nodiscard]] std::uint32_t composite_over(std::uint32_t destination, std::uint32_t source,
                                           std::uint32_t source_alpha);

}  // namespace swaylet_render::raster

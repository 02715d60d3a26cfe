#include "swaylet_render/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "swaylet_core/numeric.hpp"
#include "swaylet_render/pixel.hpp"

namespace swaylet_render::raster {
namespace {

using swaylet_core::saturating_cast;

// v / 255 rounded to nearest, exact for every v up to 255 x 255.
constexpr std::uint32_t div255(std::uint32_t v) {
  return (v + 128 + ((v + 128) >> 8)) >> 8;
}

// A straight colour at coverage-times-alpha `a`, premultiplied into a source pixel.
struct Source {
  std::uint32_t pixel;
  std::uint32_t alpha;
};

Source make_source(const Rgba& color, float a) {
  a = std::clamp(a, 0.0F, 1.0F);
  const float x = a * 255.0F + 0.5F;
  const auto alpha = saturating_cast<std::uint32_t>(x);
  if (alpha == 0) {
    return {0, 0};
  }
  const auto channel = [x](float c) {
    return std::min(saturating_cast<std::uint32_t>(std::clamp(c, 0.0F, 1.0F) * x), 255U);
  };
  const std::uint32_t a8 = std::min(alpha, 255U);
  return {a8 << 24 | channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue),
          a8};
}

void blend(std::uint32_t& pixel, const Rgba& color, float a);

float distance(float dx, float dy) {
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

namespace {

// composite_over, inlined into the drawing loops.
inline std::uint32_t over(std::uint32_t destination, std::uint32_t source,
                          std::uint32_t source_alpha) {
  const std::uint32_t keep = 255 - source_alpha;
  // Two bytes at a time, each in a 16-bit lane of its own: a byte times
  // `keep`, plus the rounding, stays below 2^16, so no lane spills into the
  // next; the division by 255 is div255's, lane by lane.
  constexpr std::uint32_t kLanes = 0x00FF00FFU;
  const auto kept = [keep](std::uint32_t lanes) {
    const std::uint32_t v = lanes * keep + 0x00800080U;
    return ((v + ((v >> 8) & kLanes)) >> 8) & kLanes;
  };
  const auto add_capped = [](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t sum = a + b;
    const std::uint32_t over = sum & 0x01000100U;  // a lane past 255
    return (sum | (over - (over >> 8))) & kLanes;
  };
  const std::uint32_t blue_red = add_capped(source & kLanes, kept(destination & kLanes));
  const std::uint32_t green_alpha =
      add_capped((source >> 8) & kLanes, kept((destination >> 8) & kLanes));
  return blue_red | green_alpha << 8;
}

}  // namespace

std::uint32_t composite_over(std::uint32_t destination, std::uint32_t source,
                             std::uint32_t source_alpha) {
  return over(destination, source, source_alpha);
}

namespace {

void blend(std::uint32_t& pixel, const Rgba& color, float a) {
  const Source s = make_source(color, a);
  if (s.alpha != 0) {
    pixel = over(pixel, s.pixel, s.alpha);
  }
}

}  // namespace

Canvas::Canvas(std::uint32_t width, std::uint32_t height)
    : width_(std::min(width, kMaxSide)), height_(std::min(height, kMaxSide)) {
  if (width_ > 0 && std::uint64_t{width_} * height_ > kMaxPixels) {
    height_ = static_cast<std::uint32_t>(kMaxPixels / width_);
  }
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
}

// The pixels from floor(low) to ceil(high), clipped to 0..size-1; none when that is empty.
std::optional<Canvas::Span> Canvas::clip_span(float low, float high, std::uint32_t size) {
  if (size == 0 || std::isnan(low) || std::isnan(high)) {
    return std::nullopt;
  }
  const std::int64_t first =
      std::max<std::int64_t>(saturating_cast<std::int64_t>(std::floor(low)), 0);
  const std::int64_t last = std::min<std::int64_t>(saturating_cast<std::int64_t>(std::ceil(high)),
                                                   std::int64_t{size} - 1);
  if (first > last) {
    return std::nullopt;
  }
  return Span{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
}

template <typename Coverage>
void Canvas::shade_box(std::optional<Span> columns, std::optional<Span> rows, const Rgba& color,
                       Coverage coverage) {
  if (!columns || !rows) {
    return;
  }
  mark(*columns, *rows);
  for (std::uint32_t j = rows->first; j <= rows->last; ++j) {
    const float py = static_cast<float>(j) + 0.5F;
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(j) * width_;
    for (std::uint32_t i = columns->first; i <= columns->last; ++i) {
      const float k = std::clamp(coverage(static_cast<float>(i) + 0.5F, py), 0.0F, 1.0F);
      if (k > 0.0F) {  // also skips NaN
        blend(row[i], color, k * color.alpha);
      }
    }
  }
}

void Canvas::mark(const Span& columns, const Span& rows) {
  if (!drawn_) {
    drawn_ = Box{columns.first, rows.first, columns.last, rows.last};
    return;
  }
  drawn_->left = std::min(drawn_->left, columns.first);
  drawn_->top = std::min(drawn_->top, rows.first);
  drawn_->right = std::max(drawn_->right, columns.last);
  drawn_->bottom = std::max(drawn_->bottom, rows.last);
}

std::optional<Canvas::Box> Canvas::whole() const {
  if (width_ == 0 || height_ == 0) {
    return std::nullopt;
  }
  return Box{0, 0, width_ - 1, height_ - 1};
}

void Canvas::clear() {
  if (!drawn_) {
    return;
  }
  const std::size_t count = std::size_t{drawn_->right} - drawn_->left + 1;
  for (std::uint32_t j = drawn_->top; j <= drawn_->bottom; ++j) {
    std::fill_n(
        pixels_.begin() + static_cast<std::ptrdiff_t>(std::size_t{j} * width_ + drawn_->left),
        count, 0U);
  }
  drawn_.reset();
}

void Canvas::fill_circle(const Rgba& color, float cx, float cy, float radius) {
  const auto columns = clip_span(cx - radius - 1.0F, cx + radius + 1.0F, width_);
  const auto rows = clip_span(cy - radius - 1.0F, cy + radius + 1.0F, height_);
  if (!columns || !rows) {
    return;
  }
  mark(*columns, *rows);
  const auto coverage = [=](float px, float py) {
    return radius - distance(px - cx, py - cy) + 0.5F;
  };
  // Each row in three parts from one square root: pixels surely outside
  // (coverage 0) are skipped, pixels surely inside (coverage 1) take the one
  // colour made once, and only the soft edge between is shaded pixel by
  // pixel, exactly as before. The margin keeps rounding on the safe side.
  constexpr float kMargin = 0.01F;
  const float inner = radius - 0.5F;
  const float outer = radius + 0.5F + kMargin;
  const Source full = make_source(color, color.alpha);
  for (std::uint32_t j = rows->first; j <= rows->last; ++j) {
    const float py = static_cast<float>(j) + 0.5F;
    const float dy = py - cy;
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(j) * width_;
    const float outer_room = outer * outer - dy * dy;
    if (!(outer_room > 0.0F)) {
      continue;  // the whole row is outside (or a value is not a number)
    }
    const float outer_half = std::sqrt(outer_room);
    const auto span = clip_span(cx - outer_half - 0.5F, cx + outer_half - 0.5F, width_);
    if (!span) {
      continue;
    }
    const std::uint32_t first = std::max(span->first, columns->first);
    const std::uint32_t last = std::min(span->last, columns->last);
    const float inner_room = inner * inner - dy * dy;
    const float inner_half =
        inner > 0.0F && inner_room > 0.0F ? std::sqrt(inner_room) - kMargin : -1.0F;
    for (std::uint32_t i = first; i <= last; ++i) {
      const float px = static_cast<float>(i) + 0.5F;
      if (std::fabs(px - cx) <= inner_half) {
        if (full.alpha != 0) {
          // Over a clear pixel the colour is the result: the hit discs,
          // the largest shapes, are drawn first on a cleared canvas.
          row[i] = row[i] == 0 ? full.pixel : over(row[i], full.pixel, full.alpha);
        }
        continue;
      }
      const float k = std::clamp(coverage(px, py), 0.0F, 1.0F);
      if (k > 0.0F) {  // also skips NaN
        blend(row[i], color, k * color.alpha);
      }
    }
  }
}

void Canvas::fill_radial(const Rgba& color, float cx, float cy, float radius) {
  if (!(radius > 0.0F) || !(color.alpha > 0.0F) || pixels_.empty()) {
    return;
  }
  // Beyond the cut radius the glow's alpha would round to 0, so those pixels are never visited.
  const float cut = radius * (1.0F - std::sqrt(std::min(0.0019607844F / color.alpha, 1.0F)));
  if (!(cut > 0.0F)) {
    return;
  }
  const auto rows = clip_span(cy - cut, cy + cut, height_);
  const auto box_columns = clip_span(cx - cut, cx + cut, width_);
  if (!rows || !box_columns) {
    return;
  }
  mark(*box_columns, *rows);
  const float cut2 = cut * cut;
  for (std::uint32_t j = rows->first; j <= rows->last; ++j) {
    const float dy = (static_cast<float>(j) + 0.5F) - cy;
    const float room = cut2 - dy * dy;
    if (!(room > 0.0F)) {
      continue;
    }
    const float half = std::sqrt(room);
    const auto columns = clip_span(cx - half, cx + half, width_);
    if (!columns) {
      continue;
    }
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(j) * width_;
    for (std::uint32_t i = columns->first; i <= columns->last; ++i) {
      const float dx = (static_cast<float>(i) + 0.5F) - cx;
      const float q = distance(dx, dy) / radius;
      if (q >= 1.0F) {
        continue;
      }
      const float fall = 1.0F - q;
      blend(row[i], color, std::min(fall * fall * color.alpha, 1.0F));
    }
  }
}

void Canvas::stroke_line(const Rgba& color, float x0, float y0, float x1, float y1, float width) {
  const float half = width / 2.0F;
  const float ddx = x1 - x0;
  const float ddy = y1 - y0;
  const float length2 = std::max(ddx * ddx + ddy * ddy, 1.1920929e-07F);
  shade_box(clip_span(std::min(x0, x1) - half - 1.0F, std::max(x0, x1) + half + 1.0F, width_),
            clip_span(std::min(y0, y1) - half - 1.0F, std::max(y0, y1) + half + 1.0F, height_),
            color, [=](float px, float py) {
              const float t = std::clamp(((px - x0) * ddx + (py - y0) * ddy) / length2, 0.0F, 1.0F);
              return half - distance(px - (x0 + t * ddx), py - (y0 + t * ddy)) + 0.5F;
            });
}

void Canvas::stroke_circle(const Rgba& color, float cx, float cy, float radius, float width) {
  const float half = width / 2.0F;
  const float outer = radius + half;
  shade_box(clip_span(cx - outer - 1.0F, cx + outer + 1.0F, width_),
            clip_span(cy - outer - 1.0F, cy + outer + 1.0F, height_), color,
            [=](float px, float py) {
              return half - std::fabs(distance(px - cx, py - cy) - radius) + 0.5F;
            });
}

void Canvas::draw_bitmap_rotated(const svg::Bitmap& bitmap, float pivot_x, float pivot_y, float x,
                                 float y, float angle) {
  if (pixels_.empty() || bitmap.width == 0 || bitmap.height == 0 || !bitmap.is_consistent()) {
    return;
  }
  if (!std::isfinite(pivot_x) || !std::isfinite(pivot_y) || !std::isfinite(x) ||
      !std::isfinite(y) || !std::isfinite(angle)) {
    return;
  }
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const auto bw = static_cast<float>(bitmap.width);
  const auto bh = static_cast<float>(bitmap.height);
  float min_x = 0.0F;
  float max_x = 0.0F;
  float min_y = 0.0F;
  float max_y = 0.0F;
  bool first = true;
  for (const auto& [u, v] : {std::pair{0.0F, 0.0F}, {bw, 0.0F}, {0.0F, bh}, {bw, bh}}) {
    const float cx = x + (u - pivot_x) * c - (v - pivot_y) * s;
    const float cy = y + (u - pivot_x) * s + (v - pivot_y) * c;
    min_x = first ? cx : std::min(min_x, cx);
    max_x = first ? cx : std::max(max_x, cx);
    min_y = first ? cy : std::min(min_y, cy);
    max_y = first ? cy : std::max(max_y, cy);
    first = false;
  }
  if (min_x >= static_cast<float>(width_) || min_y >= static_cast<float>(height_) || max_x < 0.0F ||
      max_y < 0.0F) {
    return;
  }
  const auto columns = clip_span(min_x, max_x, width_);
  const auto rows = clip_span(min_y, max_y, height_);
  if (!columns || !rows) {
    return;
  }
  mark(*columns, *rows);
  const std::int64_t tw = bitmap.width;
  const std::int64_t th = bitmap.height;
  const auto texel = [&](std::int64_t u, std::int64_t v) -> std::uint32_t {
    if (u < 0 || v < 0 || u >= tw || v >= th) {
      return 0;
    }
    return bitmap.pixels[static_cast<std::size_t>(v * tw + u)];
  };
  for (std::uint32_t j = rows->first; j <= rows->last; ++j) {
    const float ry = (static_cast<float>(j) + 0.5F) - y;
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(j) * width_;
    // Only where the sample can reach the picture, u in [-1, bw) and v in
    // [-1, bh), is there anything to draw: that part of the row, found from
    // the lines u and v follow along it and widened against rounding, is all
    // that is visited (a turned picture leaves much of its bounding box
    // empty). Each pixel still checks its own u and v.
    const auto reach = [&](double at_first, double step, double low,
                           double high) -> std::optional<std::pair<double, double>> {
      if (std::fabs(step) < 1e-9) {
        if (at_first < low - 1.0 || at_first > high + 1.0) {
          return std::nullopt;
        }
        return std::pair{-1e18, 1e18};
      }
      const double a = (low - at_first) / step;
      const double b = (high - at_first) / step;
      return std::pair{std::min(a, b), std::max(a, b)};
    };
    const double rx0 = (static_cast<double>(columns->first) + 0.5) - x;
    constexpr double kSlack = 0.05;  // texels, far above float rounding on any canvas
    const auto along_u = reach(rx0 * c + ry * s + pivot_x - 0.5, c, -1.0 - kSlack, bw + kSlack);
    const auto along_v = reach(-rx0 * s + ry * c + pivot_y - 0.5, -s, -1.0 - kSlack, bh + kSlack);
    if (!along_u || !along_v) {
      continue;
    }
    const double from = std::max(along_u->first, along_v->first) - 1.0;
    const double to = std::min(along_u->second, along_v->second) + 1.0;
    const double span_last = columns->last - columns->first;
    if (from > to || to < 0.0 || from > span_last) {
      continue;
    }
    const auto first = columns->first + static_cast<std::uint32_t>(std::max(std::floor(from), 0.0));
    const auto last =
        columns->first + static_cast<std::uint32_t>(std::min(std::ceil(to), span_last));
    for (std::uint32_t i = first; i <= last; ++i) {
      const float rx = (static_cast<float>(i) + 0.5F) - x;
      const float u = rx * c + ry * s + pivot_x - 0.5F;
      const float v = -rx * s + ry * c + pivot_y - 0.5F;
      // Outside these the four texels all lie off the picture.
      if (!(u >= -1.0F && u < bw && v >= -1.0F && v < bh)) {
        continue;
      }
      // u and v are small here: the cast (towards zero) and a step down for
      // a negative fraction floor them.
      const auto floor_of = [](float value) {
        const auto whole = static_cast<std::int32_t>(value);
        return whole - (static_cast<float>(whole) > value ? 1 : 0);
      };
      const std::int32_t iu = floor_of(u);
      const std::int32_t iv = floor_of(v);
      std::uint32_t t00 = 0;
      std::uint32_t t10 = 0;
      std::uint32_t t01 = 0;
      std::uint32_t t11 = 0;
      if (iu >= 0 && iv >= 0 && iu + 1 < tw && iv + 1 < th) {
        const std::uint32_t* at = bitmap.pixels.data() + static_cast<std::size_t>(iv * tw + iu);
        t00 = at[0];
        t10 = at[1];
        t01 = at[tw];
        t11 = at[tw + 1];
      } else {  // on the picture's edge
        t00 = texel(iu, iv);
        t10 = texel(iu + 1, iv);
        t01 = texel(iu, iv + 1);
        t11 = texel(iu + 1, iv + 1);
      }
      if ((t00 | t10 | t01 | t11) == 0) {
        continue;
      }
      // The fractions in 256ths: whole-number blending, within one of the float blend.
      const auto wu = static_cast<std::uint32_t>((u - static_cast<float>(iu)) * 256.0F + 0.5F);
      const auto wv = static_cast<std::uint32_t>((v - static_cast<float>(iv)) * 256.0F + 0.5F);
      const std::uint32_t sample =
          pixel::bilinear_fixed(t00, t10, t01, t11, std::min(wu, 256U), std::min(wv, 256U));
      const std::uint32_t alpha = sample >> 24;
      if (alpha == 0) {
        continue;
      }
      row[i] = over(row[i], sample, alpha);
    }
  }
}

void Canvas::apply_opacity(float opacity) {
  if (!(opacity >= 0.0F && opacity < 1.0F)) {
    return;
  }
  if (!drawn_) {
    return;  // every pixel is 0
  }
  const std::uint32_t k = saturating_cast<std::uint32_t>(opacity * 255.0F + 0.5F);
  for (std::uint32_t j = drawn_->top; j <= drawn_->bottom; ++j) {
    std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(j) * width_;
    for (std::uint32_t i = drawn_->left; i <= drawn_->right; ++i) {
      std::uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        result |= div255(((row[i] >> shift) & 0xFF) * k) << shift;
      }
      row[i] = result;
    }
  }
}

}  // namespace swaylet_render::raster

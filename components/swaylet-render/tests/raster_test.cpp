/*
 * Draws discs, lines, rings, radial fills and turned bitmaps on small canvases and compares the
 * premultiplied 0xAARRGGBB pixels with worked values or with a reference computed in the test.
 * Discs, lines and rings share one rule: the distance from a pixel's centre to the shape gives a
 * coverage from 0 to 1, which scales the colour before composite_over() merges it into the canvas.
 * composite_over() is itself checked against plain integer division, and reference_blend() builds
 * on it. A canvas also remembers the box it has drawn in, which clear() resets. The closing tests
 * cover the interpolation and rounding helpers.
 */
#include "swaylet_render/raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "swaylet_render/pixel.hpp"

namespace {

using swaylet_render::raster::Canvas;
using swaylet_render::raster::composite_over;
using swaylet_render::raster::Rgba;
using swaylet_render::svg::Bitmap;

constexpr Rgba kOpaqueRed{1.0F, 0.0F, 0.0F, 1.0F};

// Reads through a const reference: the clearing test calls this and then still expects drawn_box()
// to be empty. A canvas without pixels counts as zero.
bool all_zero(const Canvas& canvas) {
  for (std::uint32_t p : canvas.pixels()) {
    if (p != 0) {
      return false;
    }
  }
  return true;
}

TEST(Composite, EveryByteRoundsLikeIntegerDivisionWithHalfUp) {
  // The shift form must agree with (v + 127) / 255 for every product of two bytes, in every byte
  // of the pixel whatever its neighbours hold.
  const auto kept = [](std::uint32_t d, std::uint32_t a) { return (d * (255 - a) + 127) / 255; };
  for (std::uint32_t d = 0; d < 256; ++d) {
    // The other three bytes vary with d, so a carry or borrow between neighbouring bytes would
    // show up.
    const std::uint32_t bytes[4] = {d, 255 - d, (d * 7) & 0xFF, (d * 13 + 128) & 0xFF};
    const std::uint32_t destination = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    for (std::uint32_t a = 0; a < 256; ++a) {
      const std::uint32_t expected = kept(bytes[0], a) | kept(bytes[1], a) << 8 |
                                     kept(bytes[2], a) << 16 | kept(bytes[3], a) << 24;
      // A source of 0 leaves only the destination's share in the result. The assertion stops at
      // the first mismatch instead of reporting thousands.
      ASSERT_EQ(composite_over(destination, 0, a), expected) << "d=" << d << " A=" << a;
    }
  }
}

TEST(Composite, Cases) {
  struct Case {
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t alpha;
    std::uint32_t expected;
  };
  // Alpha is passed apart from the source pixel, so the two can disagree, as in the last row. Half
  // over half keeps (128 x 127 + 127) / 255 = 64 of the destination, so alpha becomes 0x80 + 0x40
  // = 0xC0. At alpha 16 white keeps 239 (0xEF), and 255 + 239 stops at 255.
  const Case cases[] = {
      {0xFF123456, 0xFFABCDEF, 255, 0xFFABCDEF},  // opaque source replaces
      {0xFF123456, 0x00000000, 0, 0xFF123456},    // nothing over anything keeps it
      {0xFFFFFFFF, 0x80404040, 128, 0xFFBFBFBF},  // 0x40 + round(255 x 127 / 255)
      {0x80800000, 0x80008000, 128, 0xC0408000},  // half over half
      // A colour byte above its alpha (not premultiplied) saturates instead of wrapping.
      {0xFFFFFFFF, 0x10FF0000, 16, 0xFFFFEFEF},
      {0xFF000000, 0xFF000000, 16, 0xFF000000},  // and so does the alpha byte alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composite_over(c.destination, c.source, c.alpha), c.expected) << std::hex << c.source;
  }
}

TEST(Canvas, NewIsTransparentAndClearResets) {
  Canvas canvas(7, 3);
  EXPECT_EQ(canvas.width(), 7U);
  EXPECT_EQ(canvas.height(), 3U);
  EXPECT_EQ(canvas.pixels().size(), 21U);
  EXPECT_TRUE(all_zero(canvas));
  canvas.fill_circle(kOpaqueRed, 3.5F, 1.5F, 1.0F);
  EXPECT_FALSE(all_zero(canvas));
  canvas.clear();
  EXPECT_TRUE(all_zero(canvas));
}

// An oversized side is cut to kMaxSide first. If the area is still too large, the width stays and
// the height gives way until the product is kMaxPixels. A canvas 3 high needs no second cut.
TEST(Canvas, HugeSizesAreCapped) {
  const Canvas wide(std::numeric_limits<std::uint32_t>::max(), 3);
  EXPECT_EQ(wide.width(), Canvas::kMaxSide);
  EXPECT_EQ(wide.height(), 3U);
  const Canvas big(20000, 20000);
  EXPECT_EQ(big.width(), Canvas::kMaxSide);
  EXPECT_EQ(big.height(), 4096U);
  EXPECT_EQ(big.pixels().size(), Canvas::kMaxPixels);
}

// Coverage is radius - distance + 0.5, held between 0 and 1, so the edge fades over one pixel. X
// is alpha x 255 + 0.5, and its whole part is the byte: 234.82 gives 0xEA.
TEST(FillCircle, EdgePixelsCarryExactCoverage) {
  Canvas canvas(11, 11);
  canvas.fill_circle(kOpaqueRed, 5.0F, 5.0F, 2.0F);
  // Pixel (5, 5) is fully inside; (6, 5) is 1.5811 from the centre: coverage 0.9189, X = 234.82.
  EXPECT_EQ(canvas.pixel(4, 4), 0xFFFF0000U);
  EXPECT_EQ(canvas.pixel(5, 5), 0xFFFF0000U);
  EXPECT_EQ(canvas.pixel(6, 5), 0xEAEA0000U);
  // (7, 5) is 2.5495 away: coverage below 0, untouched.
  EXPECT_EQ(canvas.pixel(7, 5), 0U);
}

// With alpha 1/255, X is coverage + 0.5, whose whole part is 1 from coverage 0.5 upwards. That is
// exactly where the distance does not exceed the radius, so the disc becomes a mask of 0x01000000
// without a soft edge.
TEST(FillCircle, HitDiscAlphaWritesOneWhereCoverageReachesHalf) {
  Canvas canvas(12, 12);
  const float cx = 6.0F;
  const float cy = 5.7F;
  const float r = 3.3F;
  canvas.fill_circle(Rgba{0.0F, 0.0F, 0.0F, 1.0F / 255.0F}, cx, cy, r);
  for (std::uint32_t j = 0; j < 12; ++j) {
    for (std::uint32_t i = 0; i < 12; ++i) {
      const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
      EXPECT_EQ(canvas.pixel(i, j), d <= r ? 0x01000000U : 0U) << i << "," << j;
    }
  }
}

// The compositing rule for one pixel of coverage k, written out from first principles.
std::uint32_t reference_blend(std::uint32_t destination, const Rgba& c, float k) {
  const float a = std::clamp(k * c.alpha, 0.0F, 1.0F);
  // The added half makes the truncation below round to nearest.
  const float x = a * 255.0F + 0.5F;
  const auto alpha = std::min(static_cast<std::uint32_t>(x), 255U);
  // Below one step of alpha the pixel stays as it was.
  if (alpha == 0) {
    return destination;
  }
  // Colours are scaled by the same x as alpha, half included, so with v at most 1 no colour byte
  // can exceed alpha. For v = 0.6 and full alpha, 0.6 x 255.5 = 153.3 gives 153.
  const auto channel = [x](float v) {
    return std::min(static_cast<std::uint32_t>(std::clamp(v, 0.0F, 1.0F) * x), 255U);
  };
  const std::uint32_t source =
      alpha << 24 | channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
  return composite_over(destination, source, alpha);
}

TEST(FillCircle, SpanDrawingGivesEveryPixelItsOwnCoverage) {
  // Sub-pixel centres and radii, faint and opaque colours, over a coloured background.
  struct Case {
    float cx, cy, radius;
    Rgba color;
  };
  // The third disc crosses the left and bottom edges. The last is smaller than a pixel: the four
  // nearest centres are 0.7071 away and still get coverage 0.4 - 0.7071 + 0.5 = 0.1929.
  for (const Case& c : {Case{20.3F, 17.8F, 9.25F, Rgba{1.0F, 1.0F, 1.0F, 1.0F / 255.0F}},
                        Case{19.5F, 20.5F, 12.0F, Rgba{0.2F, 0.6F, 0.9F, 0.7F}},
                        Case{3.1F, 35.9F, 6.6F, Rgba{1.0F, 0.8F, 0.1F, 1.0F}},
                        Case{20.0F, 20.0F, 0.4F, Rgba{0.5F, 0.5F, 0.5F, 1.0F}}}) {
    Canvas canvas(40, 40);
    // The farthest pixel centre is 27.6 from the middle, so radius 30 gives the whole canvas the
    // same half-transparent blue.
    canvas.fill_circle(Rgba{0.0F, 0.0F, 1.0F, 0.5F}, 20.0F, 20.0F, 30.0F);
    // Copied before the disc is drawn, because each expected pixel is blended over the background.
    std::vector<std::uint32_t> expected(canvas.pixels().begin(), canvas.pixels().end());
    for (std::uint32_t j = 0; j < 40; ++j) {
      for (std::uint32_t i = 0; i < 40; ++i) {
        const float dx = static_cast<float>(i) + 0.5F - c.cx;
        const float dy = static_cast<float>(j) + 0.5F - c.cy;
        // Kept in float, since the comparison below is exact and different rounding could shift a
        // byte by one.
        const float k = std::clamp(c.radius - std::sqrt(dx * dx + dy * dy) + 0.5F, 0.0F, 1.0F);
        if (k > 0.0F) {
          expected[j * 40 + i] = reference_blend(expected[j * 40 + i], c.color, k);
        }
      }
    }
    canvas.fill_circle(c.color, c.cx, c.cy, c.radius);
    for (std::uint32_t n = 0; n < expected.size(); ++n) {
      ASSERT_EQ(canvas.pixels()[n], expected[n])
          << "pixel " << n % 40 << "," << n / 40 << " of the disc at " << c.cx << "," << c.cy;
    }
  }
}

// The box edges are inclusive. It may be larger than the drawn area but never smaller: a pixel
// outside it would survive clear().
TEST(Canvas, ClearTouchesOnlyWhatWasDrawnAndLeavesEveryPixelZero) {
  Canvas canvas(64, 32);
  EXPECT_FALSE(canvas.drawn_box());
  canvas.fill_circle(kOpaqueRed, 10.0F, 10.0F, 3.0F);
  canvas.stroke_line(kOpaqueRed, 40.0F, 5.0F, 50.0F, 20.0F, 2.0F);
  const auto box = canvas.drawn_box();
  ASSERT_TRUE(box);
  // The disc reaches left to 10 - 3 = 7; the line ends at (50, 20), which sets the right and
  // bottom limits.
  EXPECT_LE(box->left, 7U);
  EXPECT_GE(box->right, 50U);
  EXPECT_GE(box->bottom, 20U);
  for (std::uint32_t j = 0; j < 32; ++j) {
    for (std::uint32_t i = 0; i < 64; ++i) {
      if (canvas.pixel(i, j) != 0) {
        ASSERT_TRUE(i >= box->left && i <= box->right && j >= box->top && j <= box->bottom)
            << i << "," << j << " drawn outside the box";
      }
    }
  }
  canvas.clear();
  EXPECT_TRUE(all_zero(canvas));
  EXPECT_FALSE(canvas.drawn_box());
  // Pixels written from outside count as drawn everywhere.
  canvas.pixels()[64 * 31 + 63] = 0xFFFFFFFFU;
  // The last pixel lies far from any shape, so clearing only the boxes of earlier shapes would
  // miss it.
  canvas.clear();
  EXPECT_TRUE(all_zero(canvas));
}

// Coverage and alpha are multiplied before clamping: 0.9189 x 2 = 1.84 becomes 1. Clamping alpha
// first would leave 0xEA. Green -1 counts as 0.
TEST(FillCircle, AlphaAboveOneHardensEdgesAndColourIsClamped) {
  Canvas canvas(11, 11);
  // Red 2 counts as 1; a pixel at coverage 0.9189 with alpha 2 becomes fully opaque.
  canvas.fill_circle(Rgba{2.0F, -1.0F, 0.0F, 2.0F}, 5.0F, 5.0F, 2.0F);
  EXPECT_EQ(canvas.pixel(6, 5), 0xFFFF0000U);
}

TEST(Primitives, DegenerateInputsLeaveTheCanvasUnchanged) {
  const Bitmap empty_bitmap{};
  // Claims 16 pixels but holds one, so drawing it would read past the end of its storage.
  const Bitmap inconsistent{{0xFFFFFFFF}, 4, 4};
  Canvas canvas(8, 8);
  canvas.fill_radial(kOpaqueRed, 4.0F, 4.0F, 0.0F);
  canvas.fill_radial(Rgba{1.0F, 1.0F, 1.0F, 0.0F}, 4.0F, 4.0F, 5.0F);
  canvas.fill_radial(Rgba{1.0F, 1.0F, 1.0F, std::nanf("")}, 4.0F, 4.0F, 5.0F);
  canvas.draw_bitmap_rotated(empty_bitmap, 0.0F, 0.0F, 4.0F, 4.0F, 0.0F);
  canvas.draw_bitmap_rotated(inconsistent, 0.0F, 0.0F, 4.0F, 4.0F, 0.0F);
  canvas.fill_circle(kOpaqueRed, std::nanf(""), 4.0F, 3.0F);
  canvas.fill_circle(kOpaqueRed, 40.0F, 4.0F, 3.0F);     // wholly outside
  canvas.stroke_line(kOpaqueRed, -20, -20, -10, -5, 2);  // wholly outside
  canvas.stroke_circle(kOpaqueRed, 4.0F, -30.0F, 3.0F, 2.0F);
  EXPECT_TRUE(all_zero(canvas));

  // With width 0 there is no pixel storage, so a single write would be out of bounds even though
  // the height is 5.
  Canvas nothing(0, 5);
  nothing.fill_circle(kOpaqueRed, 0.0F, 0.0F, 10.0F);
  nothing.fill_radial(kOpaqueRed, 0.0F, 0.0F, 10.0F);
  nothing.stroke_line(kOpaqueRed, 0, 0, 5, 5, 3);
  nothing.apply_opacity(0.5F);
  EXPECT_TRUE(nothing.pixels().empty());
}

// Rows lie one after another in memory, so an unclipped write at x = 10 would land in column 0 of
// the next row. That column must stay empty.
TEST(Primitives, ShapesAcrossTheRightEdgeAreClippedNotWrapped) {
  Canvas canvas(10, 10);
  canvas.fill_circle(kOpaqueRed, 9.5F, 4.5F, 2.0F);
  canvas.stroke_line(kOpaqueRed, 9.5F, 0.0F, 30.0F, 9.0F, 3.0F);
  for (std::uint32_t j = 0; j < 10; ++j) {
    EXPECT_EQ(canvas.pixel(0, j), 0U) << j;
  }
  EXPECT_EQ(canvas.pixel(9, 4), 0xFFFF0000U);
}

// A segment without length has no direction, so only the distance to its point counts, and a width
// of 5 gives radius 2.5.
TEST(StrokeLine, ZeroLengthEqualsDiscOfHalfTheWidth) {
  Canvas line(16, 16);
  Canvas disc(16, 16);
  const Rgba color{0.2F, 0.6F, 0.9F, 0.8F};
  line.stroke_line(color, 7.3F, 8.1F, 7.3F, 8.1F, 5.0F);
  disc.fill_circle(color, 7.3F, 8.1F, 2.5F);
  EXPECT_TRUE(std::equal(line.pixels().begin(), line.pixels().end(), disc.pixels().begin()));
  // Two blank canvases would also be equal; this rules them out.
  EXPECT_FALSE(all_zero(line));
}

// Coverage is half the width - distance to the segment + 0.5. Pixel (9, 3) has its centre 0.5 from
// the axis, so 1.5 - 0.5 + 0.5 clamps to 1. Beyond the ends the distance is measured to the end
// point, which rounds the caps.
TEST(StrokeLine, CapsuleCoversTheSegmentAndItsRoundEnds) {
  Canvas canvas(20, 10);
  canvas.stroke_line(kOpaqueRed, 4.5F, 4.0F, 14.5F, 4.0F, 3.0F);
  EXPECT_EQ(canvas.pixel(9, 3), 0xFFFF0000U);  // on the segment
  EXPECT_EQ(canvas.pixel(9, 2), 0x80800000U);  // 1.5 from the axis: coverage 0.5 -> X = 128
  EXPECT_EQ(canvas.pixel(9, 1), 0U);           // 2.5 from the axis
  EXPECT_EQ(canvas.pixel(3, 3), 0xE1E10000U);  // 1.118 from the start: the round cap, X = 225.4
  EXPECT_EQ(canvas.pixel(1, 3), 0U);           // 3.04 from the start
}

// Coverage is half the width - |distance - radius| + 0.5. In the middle that is 1 - 6 + 0.5, and
// at (18, 10), 8 away, it is 1 - 2 + 0.5; both are below 0.
TEST(StrokeCircle, RingLeavesTheMiddleEmpty) {
  Canvas canvas(21, 21);
  canvas.stroke_circle(kOpaqueRed, 10.5F, 10.5F, 6.0F, 2.0F);
  EXPECT_EQ(canvas.pixel(10, 10), 0U);
  EXPECT_EQ(canvas.pixel(16, 10), 0xFFFF0000U);  // centre 6 from the middle: on the ring
  EXPECT_EQ(canvas.pixel(17, 10), 0x80800000U);  // 7 away: |7 - 6| = 1, coverage 0.5
  EXPECT_EQ(canvas.pixel(18, 10), 0U);
}

// Alpha is (1 - distance / radius) squared. The cut radius is where alpha x 255 + 0.5 drops below
// 1: 10 x (1 - sqrt(0.5 / 255)) = 9.557.
TEST(FillRadial, FallsWithTheSquareAndStopsAtTheCutRadius) {
  Canvas canvas(21, 21);
  canvas.fill_radial(Rgba{1.0F, 1.0F, 1.0F, 1.0F}, 10.0F, 10.0F, 10.0F);
  // (10, 10) is 0.7071 from the centre: (1 - 0.07071)^2 = 0.8636, X = 220.7.
  EXPECT_EQ(canvas.pixel(10, 10), 0xDCDCDCDCU);
  // The cut radius is 9.557: pixel (19, 10) at 9.51 still gets alpha 1, (20, 10) at 10.5 none.
  EXPECT_EQ(canvas.pixel(19, 10) >> 24, 1U);  // q = 0.9513: 0.00237 x 255 + 0.5 = 1.1
  EXPECT_EQ(canvas.pixel(20, 10), 0U);
  EXPECT_EQ(canvas.pixel(0, 0), 0U);
}

// The first pair of numbers is the pivot inside the bitmap and the second is where it lands on the
// canvas. With whole offsets, texel centres fall on pixel centres, so nothing is interpolated.
TEST(DrawBitmap, WholeOffsetsAtAngleZeroCopyExactly) {
  const Bitmap bitmap{{0xFF102030, 0x80402000, 0x00000000, 0x7F7F7F7F}, 2, 2};
  Canvas canvas(6, 6);
  canvas.fill_circle(Rgba{0.0F, 0.0F, 1.0F, 1.0F}, 3.0F, 3.0F, 10.0F);  // opaque blue below
  canvas.draw_bitmap_rotated(bitmap, 1.0F, 0.0F, 3.0F, 2.0F, 0.0F);     // top-left lands on (2, 2)
  EXPECT_EQ(canvas.pixel(2, 2), 0xFF102030U);
  EXPECT_EQ(canvas.pixel(3, 2), composite_over(0xFF0000FF, 0x80402000, 0x80));
  EXPECT_EQ(canvas.pixel(2, 3), 0xFF0000FFU);  // transparent texel keeps the blue
  EXPECT_EQ(canvas.pixel(3, 3), composite_over(0xFF0000FF, 0x7F7F7F7F, 0x7F));
  EXPECT_EQ(canvas.pixel(4, 2), 0xFF0000FFU);
}

// The picture's x axis turns to point down the canvas and its y axis to point left. The single row
// therefore becomes column 4, just left of the pivot at x = 5, with red above blue.
TEST(DrawBitmap, QuarterTurnClockwiseMovesColumnsDown) {
  const Bitmap bitmap{{0xFFFF0000, 0xFF0000FF}, 2, 1};  // red, blue from left to right
  Canvas canvas(10, 10);
  canvas.draw_bitmap_rotated(bitmap, 0.0F, 0.0F, 5.0F, 5.0F, std::numbers::pi_v<float> / 2.0F);
  EXPECT_EQ(canvas.pixel(4, 5), 0xFFFF0000U);
  EXPECT_EQ(canvas.pixel(4, 6), 0xFF0000FFU);
  EXPECT_EQ(canvas.pixel(5, 5), 0U);
}

// Pixel (2, 1) samples the picture at u = (2.5 - 1.5) - 0.5 = 0.5, midway between the texels.
// Pixel (1, 1) samples at -0.5, half of which is the transparent outside.
TEST(DrawBitmap, HalfTexelOffsetBlendsNeighboursAndSoftensTheEdge) {
  const Bitmap bitmap{{0xFFFF0000, 0xFF0000FF}, 2, 1};
  Canvas canvas(6, 3);
  canvas.draw_bitmap_rotated(bitmap, 0.0F, 0.0F, 1.5F, 1.0F, 0.0F);
  EXPECT_EQ(canvas.pixel(2, 1), 0xFF800080U);  // halfway red and blue: 127.5 rounds up
  EXPECT_EQ(canvas.pixel(1, 1), 0x80800000U);  // half off the left edge
  EXPECT_EQ(canvas.pixel(3, 1), 0x80000080U);
}

// Every pixel of the canvas, not only the part of a row the picture can reach, gets what
// sampling the picture at that pixel's centre gives: the drawing may skip only what is empty.
TEST(DrawBitmap, TurnedPictureMatchesSamplingEveryPixel) {
  Bitmap bitmap{{}, 7, 5};
  for (std::uint32_t k = 0; k < 35; ++k) {
    // Each third texel is transparent, so gaps inside the picture are tested along with its edges.
    bitmap.pixels.push_back(k % 3 == 0 ? 0U : 0xFF000000U | (k * 0x0703050BU & 0x00FFFFFFU));
  }
  // Outside the picture everything is transparent, which gives the edges their soft blend. The
  // signed type allows the index -1.
  const auto texel = [&](std::int64_t u, std::int64_t v) -> std::uint32_t {
    return u < 0 || v < 0 || u >= 7 || v >= 5 ? 0U : bitmap.pixels[v * 7 + u];
  };
  // Near 0 and near a quarter turn, the sine or the cosine is tiny without being exactly zero; 4.0
  // lies beyond half a turn.
  for (const float angle : {0.0F, 1e-7F, 0.3F, -0.7F, 1.5707964F, 2.9F, -3.1F, 4.0F}) {
    // At 0 and 28.7 the picture hangs over the left or right edge of the 30-wide canvas.
    for (const float x : {0.0F, 9.3F, 15.5F, 28.7F}) {
      Canvas canvas(30, 20);
      canvas.draw_bitmap_rotated(bitmap, 3.2F, 0.6F, x, 8.25F, angle);
      const float c = std::cos(angle);
      const float s = std::sin(angle);
      for (std::uint32_t j = 0; j < 20; ++j) {
        for (std::uint32_t i = 0; i < 30; ++i) {
          const float rx = (static_cast<float>(i) + 0.5F) - x;
          const float ry = (static_cast<float>(j) + 0.5F) - 8.25F;
          // Turns the pixel centre back by the angle, adds the pivot, and subtracts 0.5 because
          // texel centres lie at halves.
          const float u = rx * c + ry * s + 3.2F - 0.5F;
          const float v = -rx * s + ry * c + 0.6F - 0.5F;
          const auto iu = static_cast<std::int64_t>(std::floor(u));
          const auto iv = static_cast<std::int64_t>(std::floor(v));
          // Weights are whole 256ths, and 256 itself is allowed: a fraction of 0.999 rounds to 256
          // and takes the next texel alone.
          const auto wu =
              std::min(static_cast<std::uint32_t>((u - std::floor(u)) * 256.0F + 0.5F), 256U);
          const auto wv =
              std::min(static_cast<std::uint32_t>((v - std::floor(v)) * 256.0F + 0.5F), 256U);
          const std::uint32_t expected = swaylet_render::pixel::bilinear_fixed(
              texel(iu, iv), texel(iu + 1, iv), texel(iu, iv + 1), texel(iu + 1, iv + 1), wu, wv);
          // The canvas starts transparent, so the sampled value arrives unchanged by compositing.
          ASSERT_EQ(canvas.pixel(i, j), expected)
              << "angle " << angle << " x " << x << " at " << i << "," << j;
        }
      }
    }
  }
}

// Only values from 0 up to 1 change anything: NaN and numbers outside that range, even negative
// ones, leave the pixels alone, while exactly 0 clears them. Alpha and colours shrink together,
// which keeps them premultiplied: 0xFF, 0xC0, 0x80, 0x40 become 0x80, 0x60, 0x40, 0x20.
TEST(ApplyOpacity, Cases) {
  struct Case {
    float opacity;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {1.0F, 0xFFC08040}, {-0.5F, 0xFFC08040}, {std::nanf(""), 0xFFC08040},
      {2.0F, 0xFFC08040}, {0.0F, 0x00000000},  {0.5F, 0x80604020},  // k = 128
  };
  for (const Case& c : cases) {
    Canvas canvas(3, 2);
    for (std::uint32_t& p : canvas.pixels()) {
      p = 0xFFC08040;
    }
    canvas.apply_opacity(c.opacity);
    for (std::uint32_t p : canvas.pixels()) {
      EXPECT_EQ(p, c.expected) << c.opacity;
    }
  }
}

}  // namespace

namespace {

TEST(BilinearFixed, EqualsTheFloatBlendAtWhole256thsAndComesWithinOneElsewhere) {
  const std::uint32_t p00 = 0xFF102030U;
  const std::uint32_t p10 = 0x80402000U;
  const std::uint32_t p01 = 0x00000000U;
  const std::uint32_t p11 = 0x7F7F7F7FU;
  // Includes both ends, 0 and 256, where one texel counts fully. Such fractions are exact in
  // float, so the two forms must agree bit for bit.
  for (std::uint32_t wx = 0; wx <= 256; wx += 16) {
    for (std::uint32_t wy = 0; wy <= 256; wy += 16) {
      const float fx = static_cast<float>(wx) / 256.0F;
      const float fy = static_cast<float>(wy) / 256.0F;
      EXPECT_EQ(swaylet_render::pixel::bilinear_fixed(p00, p10, p01, p11, wx, wy),
                swaylet_render::pixel::bilinear(p00, p10, p01, p11, fx, fy))
          << wx << "/256, " << wy << "/256";
    }
  }
  // These fractions are not whole 256ths: 0.1 becomes 26 / 256 = 0.1016, so a byte may differ by
  // one.
  for (const float f : {0.1F, 0.33F, 0.77F, 0.999F}) {
    const auto w = static_cast<std::uint32_t>(f * 256.0F + 0.5F);
    const std::uint32_t fixed = swaylet_render::pixel::bilinear_fixed(p00, p10, p01, p11, w, w);
    const std::uint32_t exact = swaylet_render::pixel::bilinear(p00, p10, p01, p11, f, f);
    for (int shift = 0; shift < 32; shift += 8) {
      // Signed, so that the difference below can be negative.
      const int a = static_cast<int>((fixed >> shift) & 0xFF);
      const int b = static_cast<int>((exact >> shift) & 0xFF);
      EXPECT_LE(std::abs(a - b), 1) << f;
    }
  }
}

TEST(RoundByte, MatchesRoundHalfAwayThenClamp) {
  // 0.49999997 is the float just below one half: adding 0.5 gives 1.0 in float, so truncating that
  // sum would yield 1 instead of 0. 2.5 must give 3, not the even 2, and 1e30 would not fit an
  // integer without the clamp.
  const float cases[] = {-3.0F,   -0.5F,  0.0F,   0.49999997F, 0.5F,  1.5F,      2.5F,
                         254.49F, 254.5F, 255.0F, 300.0F,      1e30F, 127.50001F};
  for (const float v : cases) {
    EXPECT_EQ(swaylet_render::pixel::round_byte(v),
              static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0F, 255.0F)))
        << v;
  }
  // Tested apart, because clamping leaves NaN as it is and the cast in the reference above would
  // then be undefined.
  EXPECT_EQ(swaylet_render::pixel::round_byte(std::nanf("")), 0U);
}

}  // namespace

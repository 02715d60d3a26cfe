#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace swaylet_render::pixel {

// A float rounded to the nearest integer, halves away from zero, clamped to 0..255; NaN gives 0.
// Same result as clamp(round(v), 0, 255), without the library call in the per-pixel loops.
[[nodiscard]] inline std::uint32_t round_byte(float value) {
  if (!(value > 0.0F)) {
    return 0;
  }
  if (value >= 255.0F) {
    return 255;
  }
  const auto whole = static_cast<std::uint32_t>(value);
  return value - static_cast<float>(whole) >= 0.5F ? whole + 1 : whole;
}

// Bilinear blend of four premultiplied pixels, each byte on its own in floats: top row, bottom
// row, then between the rows; rounded half away from zero and clamped to 0..255.
[[nodiscard]] inline std::uint32_t bilinear(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01,
                                            std::uint32_t p11, float fx, float fy) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto b00 = static_cast<float>((p00 >> shift) & 0xFF);
    const auto b10 = static_cast<float>((p10 >> shift) & 0xFF);
    const auto b01 = static_cast<float>((p01 >> shift) & 0xFF);
    const auto b11 = static_cast<float>((p11 >> shift) & 0xFF);
    const float top = b00 + (b10 - b00) * fx;
    const float bottom = b01 + (b11 - b01) * fx;
    result |= round_byte(top + (bottom - top) * fy) << shift;
  }
  return result;
}

// The same blend in whole numbers, the fractions given in 256ths (0..256): each byte is
// (t00 (256 - wx)(256 - wy) + t10 wx (256 - wy) + t01 (256 - wx) wy + t11 wx wy) / 65536, rounded
// half up. Equal to bilinear() whenever the fractions are whole 256ths, within one otherwise.
[[nodiscard]] inline std::uint32_t bilinear_fixed(std::uint32_t p00, std::uint32_t p10,
                                                  std::uint32_t p01, std::uint32_t p11,
                                                  std::uint32_t wx, std::uint32_t wy) {
  const std::uint64_t w00 = (256 - wx) * (256 - wy);
  const std::uint64_t w10 = wx * (256 - wy);
  const std::uint64_t w01 = (256 - wx) * wy;
  const std::uint64_t w11 = wx * wy;
  // Two bytes at a time, each in a 32-bit lane of its own: a byte's weighted
  // sum stays below 255 x 65536 < 2^24, so no lane spills into the next.
  const auto blue_red = [](std::uint32_t p) {
    return std::uint64_t{p & 0xFFU} | std::uint64_t{p & 0xFF0000U} << 16;
  };
  const auto green_alpha = [](std::uint32_t p) {
    return std::uint64_t{(p >> 8) & 0xFFU} | std::uint64_t{p & 0xFF000000U} << 8;
  };
  constexpr std::uint64_t kHalf = 0x0000800000008000ULL;
  const std::uint64_t br = (blue_red(p00) * w00 + blue_red(p10) * w10 + blue_red(p01) * w01 +
                            blue_red(p11) * w11 + kHalf) >>
                           16;
  const std::uint64_t ga = (green_alpha(p00) * w00 + green_alpha(p10) * w10 +
                            green_alpha(p01) * w01 + green_alpha(p11) * w11 + kHalf) >>
                           16;
  return static_cast<std::uint32_t>((br & 0xFF) | (ga & 0xFF) << 8 | ((br >> 32) & 0xFF) << 16 |
                                    ((ga >> 32) & 0xFF) << 24);
}

}  // namespace swaylet_render::pixel

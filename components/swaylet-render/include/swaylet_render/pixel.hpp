#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace swaylet_render::pixel {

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
    const float value = std::clamp(std::round(top + (bottom - top) * fy), 0.0F, 255.0F);
    // NaN weights give NaN, which the clamp passes through: treat it as 0.
    result |= (value >= 0.0F ? static_cast<std::uint32_t>(value) : 0U) << shift;
  }
  return result;
}

}  // namespace swaylet_render::pixel

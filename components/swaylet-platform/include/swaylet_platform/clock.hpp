#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "swaylet_core/manifest.hpp"
#include "swaylet_render/raster.hpp"
#include "swaylet_render/scene.hpp"

namespace swaylet_platform::clock {

using swaylet_render::scene::ClockHands;

// What a clock charm's face says about its hands (the manifest's "clock" record).
struct Dial {
  std::pair<float, float> center{0.5F, 0.5F};  // fractions of the picture's width and height
  float radius = 0.0F;                         // fraction of the picture's width
  std::optional<std::string> hands;            // "#RRGGBB"
  bool seconds = false;
  std::optional<std::string> second_hand;  // "#RRGGBB"
};

// "#" and six hexadecimal digits of either case as an opaque colour; anything else gives none.
[[nodiscard]] std::optional<swaylet_render::raster::Rgba> hex_color(std::string_view text);

// The hands at a local time of day given in seconds since local midnight (0..86399).
[[nodiscard]] ClockHands hands_at(const Dial& dial, std::uint32_t seconds_of_day);
// The hands at the current local time in the system's time zone.
[[nodiscard]] ClockHands hands_now(const Dial& dial);

// The dial of a clock charm's manifest record.
[[nodiscard]] Dial dial_of(const swaylet_core::manifest::ClockFace& face);
[[nodiscard]] inline ClockHands hands_now(const swaylet_core::manifest::ClockFace& face) {
  return hands_now(dial_of(face));
}

}  // namespace swaylet_platform::clock

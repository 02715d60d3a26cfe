/*
 * Turns a time of day into clock hand angles, colours and a redraw key. hands_now reads the local
 * time, reduces it to seconds since midnight and hands it to hands_at, which does the arithmetic
 * without reading the system clock. The Dial both of them take can be built from a manifest's
 * clock face by dial_of.
 */
#include "swaylet_platform/clock.hpp"

#include <algorithm>
#include <ctime>
#include <numbers>

namespace swaylet_platform::clock {
namespace {

constexpr float kTurn = 2.0F * std::numbers::pi_v<float>;

swaylet_render::raster::Rgba color_or(const std::optional<std::string>& text,
                                      swaylet_render::raster::Rgba fallback) {
  // Absent text and text that does not parse as a colour both end at the fallback.
  if (text) {
    if (auto color = hex_color(*text)) {
      return *color;
    }
  }
  return fallback;
}

}  // namespace

std::optional<swaylet_render::raster::Rgba> hex_color(std::string_view text) {
  const auto rgb = swaylet_core::manifest::hex_color_rgb(text);
  if (!rgb) {
    return std::nullopt;
  }
  return swaylet_render::raster::Rgba{static_cast<float>((*rgb)[0]) / 255.0F,
                                      static_cast<float>((*rgb)[1]) / 255.0F,
                                      static_cast<float>((*rgb)[2]) / 255.0F, 1.0F};
}

ClockHands hands_at(const Dial& dial, std::uint32_t seconds_of_day) {
  const std::uint32_t s = seconds_of_day % 86400;
  const std::uint32_t h = s / 3600;
  const std::uint32_t m = (s / 60) % 60;
  const std::uint32_t sec = s % 60;
  const ClockHands defaults;
  ClockHands hands;
  // The hour hand creeps with the minutes: 15:30 gives (3 + 0.5) / 12, about 0.29 of a turn.
  hands.hour_angle = (static_cast<float>(h % 12) + static_cast<float>(m) / 60.0F) / 12.0F * kTurn;
  hands.minute_angle = (static_cast<float>(m) + static_cast<float>(sec) / 60.0F) / 60.0F * kTurn;
  hands.second_angle = static_cast<float>(sec) / 60.0F * kTurn;
  hands.center = dial.center;
  hands.radius = dial.radius;
  hands.seconds = dial.seconds;
  hands.hand_color = color_or(dial.hands, defaults.hand_color);
  hands.second_color = color_or(dial.second_hand, defaults.second_color);
  // Without a second hand the key changes once a minute: 10:05:30 gives 605, or 36330 when seconds
  // are shown.
  hands.redraw_key = dial.seconds ? (h * 60 + m) * 60 + sec : h * 60 + m;
  return hands;
}

Dial dial_of(const swaylet_core::manifest::ClockFace& face) {
  return Dial{
      {face.center[0], face.center[1]}, face.radius, face.hands, face.seconds, face.second_hand};
}

ClockHands hands_now(const Dial& dial) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    return hands_at(dial, 0);
  }
  // A leap second reads as :60; the hands stay on :59 for it.
  const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  return hands_at(dial, static_cast<std::uint32_t>(std::clamp(seconds, 0, 86399)));
}

}  // namespace swaylet_platform::clock

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/builtin.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_render/svg.hpp"

namespace swaylet_platform::tap_animation {

using swaylet_render::svg::Bitmap;

// A charm's tap animation as its manifest describes it: a sprite sheet of `frames` frames,
// `columns` to a row, played `loops` times at `fps` frames per second.
using Animation = swaylet_core::manifest::TapAnimation;

// The frame shown `t` seconds after the animation began; none before it, after its
// loops x frames / fps seconds, or when that duration is not a finite number.
[[nodiscard]] std::optional<std::uint32_t> frame_at(const Animation& animation, float t);

// Frames above this many bytes of pixels are not made: the still picture is shown instead.
inline constexpr std::uint64_t kFrameBudgetBytes = 50'331'648;

// The frames of a tap animation prepared at the still picture's size, and when they started.
struct TapFrames {
  using Clock = std::chrono::steady_clock;

  Animation animation;
  std::vector<Bitmap> images;  // each exactly the still picture's size
  std::optional<Clock::time_point> started;

  // The frames of `charm`'s tap animation at the size of `still`, its sheet read among the
  // charm's files. None, silently, when the charm has no animation or no still picture;
  // otherwise as `from_sheet`.
  [[nodiscard]] static std::optional<TapFrames> load(
      const swaylet_core::builtin::LoadedCharm& charm, const Bitmap* still);

  // Cuts the sheet into frames stretched to the still picture's size. `sheet` holds the sheet
  // file's bytes, none when the charm has no such file. Failures write one "[swaylet] " line
  // naming the charm (except a sheet that cannot be cut) and give none.
  [[nodiscard]] static std::optional<TapFrames> from_sheet(
      std::string_view charm_id, const Animation& animation,
      std::optional<std::span<const std::uint8_t>> sheet, const Bitmap* still);

  // Starts (or restarts at frame 0) the animation; under reduced motion nothing plays.
  void poke(Clock::time_point now, bool reduced_motion);
  // The frame to draw at `now`, none when the still picture should show.
  [[nodiscard]] const Bitmap* frame_now(Clock::time_point now) const;
};

}  // namespace swaylet_platform::tap_animation

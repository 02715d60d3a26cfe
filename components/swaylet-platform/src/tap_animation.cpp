/*
 * Cuts an animation sheet into frames of the still picture's size and picks the one to show at a
 * given time. load finds the sheet of a charm and passes it to from_sheet, which checks the memory
 * budget before decoding and gives nothing when a step fails, so the caller is left with the still
 * picture. Afterwards poke sets or clears the start time, and frame_now turns the time since then
 * into an index through frame_at.
 */
#include "swaylet_platform/tap_animation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "swaylet_core/numeric.hpp"
#include "swaylet_render/image.hpp"

namespace swaylet_platform::tap_animation {
namespace {

// The four bytes between the two tags hold the RIFF size and are not compared.
bool is_webp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

}  // namespace

std::optional<std::uint32_t> frame_at(const Animation& animation, float t) {
  // Written as a negation so that NaN, which fails any comparison, is turned away along with
  // negative times.
  if (!(t >= 0.0F)) {
    return std::nullopt;
  }
  const float duration =
      static_cast<float>(animation.loops) * static_cast<float>(animation.frames) / animation.fps;
  // A duration that is not finite (an fps of 0, say) would keep the overlay redrawing for ever.
  if (!std::isfinite(duration) || t >= duration) {
    return std::nullopt;
  }
  // With 8 frames at 10 fps and 2 loops, t = 0.95 gives floor(9.5) = 9, and 9 % 8 shows frame 1 of
  // the second loop.
  const auto index = swaylet_core::saturating_cast<std::uint32_t>(std::floor(t * animation.fps));
  return index % std::max(animation.frames, 1U);
}

std::optional<TapFrames> TapFrames::from_sheet(std::string_view charm_id,
                                               const Animation& animation,
                                               std::optional<std::span<const std::uint8_t>> sheet,
                                               const Bitmap* still) {
  if (still == nullptr) {
    return std::nullopt;
  }
  if (!sheet) {
    fmt::print(stderr, "[swaylet] {}: missing animation {}\n", charm_id, animation.sheet);
    return std::nullopt;
  }
  // w x h fits in 64 bits; once one frame is within the budget, frames x its bytes does too.
  const std::uint64_t frame_pixels = std::uint64_t{still->width} * still->height;
  const bool over_budget = frame_pixels > kFrameBudgetBytes / 4 ||
                           std::uint64_t{animation.frames} * frame_pixels * 4 > kFrameBudgetBytes;
  if (over_budget && animation.frames > 0) {
    fmt::print(stderr,
               "[swaylet] {}: animation too large at this size; showing the still picture\n",
               charm_id);
    return std::nullopt;
  }
  auto decoded = is_webp(*sheet) ? swaylet_render::image::decode_webp(*sheet)
                                 : swaylet_render::image::decode_png(*sheet);
  if (!decoded) {
    fmt::print(stderr, "[swaylet] {}: animation: {}\n", charm_id, decoded.error().text());
    return std::nullopt;
  }
  const std::uint32_t per_row = std::max(animation.columns, 1U);
  // Rounds up so that a part-filled last row counts: 10 frames in 4 columns give (10 + 3) / 4 = 3
  // rows. The sum is taken in 64 bits because it could wrap in 32.
  const auto rows =
      static_cast<std::uint32_t>((std::uint64_t{animation.frames} + per_row - 1) / per_row);
  TapFrames frames{animation, {}, std::nullopt};
  frames.images.reserve(animation.frames);
  for (std::uint32_t i = 0; i < animation.frames; ++i) {
    // One cell that can't be cut or resized drops the whole animation, so the images stay in step
    // with the frame numbers.
    auto cell = swaylet_render::image::sheet_cell(*decoded, animation.columns, rows, i);
    if (!cell) {
      return std::nullopt;
    }
    auto resized = swaylet_render::image::resize_exact(*cell, still->width, still->height);
    if (!resized) {
      return std::nullopt;
    }
    frames.images.push_back(std::move(*resized));
  }
  return frames;
}

std::optional<TapFrames> TapFrames::load(const swaylet_core::builtin::LoadedCharm& charm,
                                         const Bitmap* still) {
  const auto& animation = charm.manifest.animation;
  if (!animation || still == nullptr) {
    return std::nullopt;
  }
  return from_sheet(charm.manifest.id, *animation,
                    swaylet_core::builtin::charm_file(charm, animation->sheet), still);
}

// A second poke while frames are showing restarts them from the first; with reduced motion it ends
// them.
void TapFrames::poke(Clock::time_point now, bool reduced_motion) {
  if (reduced_motion) {
    started.reset();
  } else {
    started = now;
  }
}

const Bitmap* TapFrames::frame_now(Clock::time_point now) const {
  if (!started) {
    return nullptr;
  }
  // A time before the start counts as the start itself and shows the first frame.
  const auto elapsed = std::max(now - *started, Clock::duration::zero());
  const auto t = std::chrono::duration<float>(elapsed).count();
  const auto index = frame_at(animation, t);
  if (!index || *index >= images.size()) {
    return nullptr;
  }
  // The pointer leads into images, so it holds only while this object and its frames stay as they
  // are.
  return &images[*index];
}

}  // namespace swaylet_platform::tap_animation

/*
 * Joins the parts of a charm's tap performance: an optional ritual, sparkles, sound callbacks, an
 * optional clock dial and an optional set of animation frames. start_ritual creates a run that
 * advance_ritual then steps, handing its effects back to the caller, who passes sparkles and
 * sounds on to burst_sparkles and play_sound. Frames exist after prepare_tap_frames has loaded
 * them for the current still picture, so until then start_tap_animation does nothing and tap_frame
 * gives null. A part that is absent makes its methods do nothing or return an empty result.
 */
#include "swaylet_platform/ritual_activity.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace swaylet_platform {

namespace {

using tap_animation::TapFrames;

// The overlay's clock reads seconds of the same monotonic clock the frames keep.
TapFrames::Clock::time_point instant(double seconds) {
  // Converting NaN or infinity to the clock's integer ticks is undefined, so such a time becomes
  // zero.
  if (!std::isfinite(seconds)) {
    seconds = 0.0;
  }
  return TapFrames::Clock::time_point(std::chrono::duration_cast<TapFrames::Clock::duration>(
      std::chrono::duration<double>(seconds)));
}

}  // namespace

RitualActivity::RitualActivity(std::optional<swaylet_core::ritual::Ritual> ritual,
                               std::uint64_t seed, PlaySound play, CharmExtras extras)
    : ritual_(std::move(ritual)),
      sparkles_(seed),
      play_(std::move(play)),
      extras_(std::move(extras)) {}

// An empty time stands for reduced motion: poke then forgets its start, and the 0.0 passed along
// is not used.
void RitualActivity::start_tap_animation(std::optional<double> at) {
  if (frames_) {
    frames_->poke(instant(at.value_or(0.0)), !at.has_value());
  }
}

bool RitualActivity::start_ritual() {
  if (!ritual_) {
    return false;
  }
  // A new tap starts the ritual over; nothing of a running one carries on.
  run_.emplace(*ritual_);
  sparkles_.particles.clear();
  return true;
}

// The run stays in place after finished turns true, since nothing here clears it; an empty result
// means no ritual was started.
std::optional<RitualFrame> RitualActivity::advance_ritual(float dt) {
  if (!run_) {
    return std::nullopt;
  }
  auto effects = run_->update(dt);
  return RitualFrame{.impulses = std::move(effects.impulses),
                     .spin = effects.spin,
                     .glow = effects.glow,
                     .sparkles = std::move(effects.sparkles),
                     .sounds = std::move(effects.sounds),
                     .finished = run_->is_finished()};
}

void RitualActivity::burst_sparkles(const SparkleBurst& burst, Vec2 at) {
  sparkles_.burst(burst.count, at.x, at.y, burst.spread, burst.duration);
}

void RitualActivity::play_sound(const SoundCue& cue) {
  if (play_) {
    play_(cue);
  }
}

void RitualActivity::stop_sound() {
  if (extras_.stop_sound) {
    extras_.stop_sound();
  }
}

void RitualActivity::set_sound(bool muted, float volume) {
  if (extras_.set_sound) {
    extras_.set_sound(muted, volume);
  }
}

std::optional<bool> RitualActivity::clock_with_seconds() const {
  if (!extras_.dial) {
    return std::nullopt;
  }
  return extras_.dial->seconds;
}

// The old frames go first, so a missing loader or a failed load leaves none behind that were sized
// for another still picture.
void RitualActivity::prepare_tap_frames(const swaylet_render::svg::Bitmap* still) {
  frames_.reset();
  if (extras_.tap_frames) {
    frames_ = extras_.tap_frames(still);
  }
}

const swaylet_render::svg::Bitmap* RitualActivity::tap_frame(double now) const {
  return frames_ ? frames_->frame_now(instant(now)) : nullptr;
}

std::optional<swaylet_render::scene::ClockHands> RitualActivity::clock_hands(
    std::uint32_t second_of_day) const {
  if (!extras_.dial) {
    return std::nullopt;
  }
  return clock::hands_at(*extras_.dial, second_of_day);
}

// The longer of the two parts counts, as they play side by side. Two loops of 12 frames at 24 fps
// last 1 second, so a ritual of 3 seconds gives 3.
double RitualActivity::performance_length() const {
  const double ritual = ritual_ ? static_cast<double>(ritual_->duration()) : 0.0;
  double animation = 0.0;
  if (frames_) {
    const auto& a = frames_->animation;
    const float length = static_cast<float>(a.loops) * static_cast<float>(a.frames) / a.fps;
    // An animation that never ends shows no frame at all (see frame_at), so it takes no time.
    animation = std::isfinite(length) ? static_cast<double>(length) : 0.0;
  }
  return std::max({ritual, animation, 0.0});
}

}  // namespace swaylet_platform

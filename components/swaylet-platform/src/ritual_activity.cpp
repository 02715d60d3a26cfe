#include "swaylet_platform/ritual_activity.hpp"

#include <utility>

namespace swaylet_platform {

RitualActivity::RitualActivity(std::optional<swaylet_core::ritual::Ritual> ritual,
                               std::uint64_t seed, PlaySound play)
    : ritual_(std::move(ritual)), sparkles_(seed), play_(std::move(play)) {}

bool RitualActivity::start_ritual() {
  if (!ritual_) {
    return false;
  }
  // A new tap starts the ritual over; nothing of a running one carries on.
  run_.emplace(*ritual_);
  sparkles_.particles.clear();
  return true;
}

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

}  // namespace swaylet_platform

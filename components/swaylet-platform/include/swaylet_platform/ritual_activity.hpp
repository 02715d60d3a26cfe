#pragma once

// A charm's life after a tap as the overlay plays it: the ritual's run, the
// sparkles it bursts and the sounds it cues. The tap animation and the clock
// face are the panel's (they need pictures and the local time).

#include <functional>
#include <optional>

#include "swaylet_core/ritual.hpp"
#include "swaylet_platform/charm_overlay.hpp"
#include "swaylet_render/sparkle.hpp"

namespace swaylet_platform {

class RitualActivity : public CharmActivity {
 public:
  using PlaySound = std::function<void(const SoundCue&)>;

  RitualActivity(std::optional<swaylet_core::ritual::Ritual> ritual, std::uint64_t seed,
                 PlaySound play);

  void start_tap_animation(std::optional<double>) override {}
  bool start_ritual() override;
  std::optional<RitualFrame> advance_ritual(float dt) override;
  bool ritual_running() const override { return run_.has_value(); }
  void drop_ritual() override { run_.reset(); }
  void burst_sparkles(const SparkleBurst& burst, Vec2 at) override;
  void update_sparkles(float dt) override { sparkles_.update(dt); }
  bool has_sparkles() const override { return !sparkles_.particles.empty(); }
  void clear_sparkles() override { sparkles_.particles.clear(); }
  bool tap_frame_due(double) const override { return false; }
  void play_sound(const SoundCue& cue) override;
  void stop_sound() override {}
  void set_sound(bool, float) override {}
  std::optional<bool> clock_with_seconds() const override { return std::nullopt; }
  const swaylet_render::sparkle::Sparkles* sparkles() const override { return &sparkles_; }

 private:
  std::optional<swaylet_core::ritual::Ritual> ritual_;
  std::optional<swaylet_core::ritual::RitualRun> run_;
  swaylet_render::sparkle::Sparkles sparkles_;
  PlaySound play_;
};

}  // namespace swaylet_platform

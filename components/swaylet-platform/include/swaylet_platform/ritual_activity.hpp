#pragma once

// A charm's life after a tap as the overlay plays it: the ritual's run, the
// sparkles it bursts, the sounds it cues and the tap animation's frames; and
// a clock charm's hands. Pictures and sound output come from outside (the
// frames are cut by a loader at the still picture's size, sounds go to a
// player), so this stays plain logic.

#include <functional>
#include <optional>

#include "swaylet_core/ritual.hpp"
#include "swaylet_platform/charm_overlay.hpp"
#include "swaylet_platform/clock.hpp"
#include "swaylet_platform/tap_animation.hpp"
#include "swaylet_render/sparkle.hpp"

namespace swaylet_platform {

// What a charm brings besides its ritual; each part may be missing.
struct CharmExtras {
  // Cuts the tap animation's frames at a still picture's size; empty when
  // the charm has no tap animation.
  std::function<std::optional<tap_animation::TapFrames>(const swaylet_render::svg::Bitmap* still)>
      tap_frames;
  // The face of a clock charm.
  std::optional<clock::Dial> dial;
  // Stops the sound that plays last.
  std::function<void()> stop_sound;
  // The user's mute and volume for the player of the charm's sounds.
  std::function<void(bool muted, float volume)> set_sound;
};

class RitualActivity : public CharmActivity {
 public:
  using PlaySound = std::function<void(const SoundCue&)>;

  RitualActivity(std::optional<swaylet_core::ritual::Ritual> ritual, std::uint64_t seed,
                 PlaySound play, CharmExtras extras = {});

  void start_tap_animation(std::optional<double> at) override;
  bool start_ritual() override;
  std::optional<RitualFrame> advance_ritual(float dt) override;
  bool ritual_running() const override { return run_.has_value(); }
  void drop_ritual() override { run_.reset(); }
  void burst_sparkles(const SparkleBurst& burst, Vec2 at) override;
  void update_sparkles(float dt) override { sparkles_.update(dt); }
  bool has_sparkles() const override { return !sparkles_.particles.empty(); }
  void clear_sparkles() override { sparkles_.particles.clear(); }
  bool tap_frame_due(double now) const override { return tap_frame(now) != nullptr; }
  void play_sound(const SoundCue& cue) override;
  void stop_sound() override;
  void set_sound(bool muted, float volume) override;
  std::optional<bool> clock_with_seconds() const override;
  const swaylet_render::sparkle::Sparkles* sparkles() const override { return &sparkles_; }
  void prepare_tap_frames(const swaylet_render::svg::Bitmap* still) override;
  const swaylet_render::svg::Bitmap* tap_frame(double now) const override;
  std::optional<swaylet_render::scene::ClockHands> clock_hands(
      std::uint32_t second_of_day) const override;
  double performance_length() const override;

 private:
  std::optional<swaylet_core::ritual::Ritual> ritual_;
  std::optional<swaylet_core::ritual::RitualRun> run_;
  swaylet_render::sparkle::Sparkles sparkles_;
  PlaySound play_;
  CharmExtras extras_;
  std::optional<tap_animation::TapFrames> frames_;
};

}  // namespace swaylet_platform

#pragma once

// A charm's tap ritual: timed steps that kick, spin, light up, sparkle and
// sound when the charm is tapped, and the run that turns them into the
// effects of each frame. Plain data and arithmetic: the overlay owns the run
// and applies its effects.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "swaylet_core/json.hpp"
#include "swaylet_physics/math.hpp"

namespace swaylet_core::ritual {

// One velocity kick, points per second, y downward.
struct Impulse {
  float at = 0.0f;
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Impulse&, const Impulse&) = default;
};

// Angular velocity added to the charm, radians per second.
struct Spin {
  float at = 0.0f;
  float speed = 0.0f;

  friend bool operator==(const Spin&, const Spin&) = default;
};

// A glow that rises to `peak` in `attack` seconds and falls back in `release`.
struct Glow {
  float at = 0.0f;
  float peak = 0.0f;
  float attack = 0.0f;
  float release = 0.0f;

  friend bool operator==(const Glow&, const Glow&) = default;
};

// One burst of `count` sparkles `spread` points around the charm.
struct Sparkle {
  float at = 0.0f;
  std::uint32_t count = 0;
  float spread = 0.0f;
  float duration = 0.0f;

  friend bool operator==(const Sparkle&, const Sparkle&) = default;
};

// One sound, a charm file or a shared tap sound, at a loudness of 0..1.
struct Sound {
  float at = 0.0f;
  std::string file;
  float volume = 1.0f;

  friend bool operator==(const Sound&, const Sound&) = default;
};

using Step = std::variant<Impulse, Spin, Glow, Sparkle, Sound>;

// Seconds after the tap at which the step fires.
float start_time(const Step& step);
// When the step's effect is over: the start for kicks and sounds, the end of
// the release for a glow, the end of the burst for sparkles.
float end_time(const Step& step);

// The step list of a JSON array value (each step tagged by "type").
std::expected<std::vector<Step>, json::Error> steps_from_value(const json::Value& array);

struct Ritual {
  std::vector<Step> steps;

  // Reads {"steps": [...]}; null is handled by the caller as "no ritual".
  static std::expected<Ritual, json::Error> read(const json::Value& value);
  // {"steps": [...]} with every key of every step, "type" first.
  json::Value to_value() const;

  // The first broken rule: "no steps", "too many steps", "step times must be
  // >= 0", "a ritual must finish within 6 seconds" or "a step has an
  // out-of-range value".
  std::expected<void, std::string_view> validate() const;
  // The latest end time of its steps; 0 without steps.
  float duration() const;

  friend bool operator==(const Ritual&, const Ritual&) = default;
};

struct SparkleBurst {
  std::uint32_t count = 0;
  float spread = 0.0f;
  float duration = 0.0f;

  friend bool operator==(const SparkleBurst&, const SparkleBurst&) = default;
};

struct SoundCue {
  std::string file;
  float volume = 1.0f;

  friend bool operator==(const SoundCue&, const SoundCue&) = default;
};

// What one frame of a ritual does to the charm.
struct RitualEffects {
  std::vector<swaylet_physics::Vec2> impulses;
  std::vector<SparkleBurst> sparkles;
  std::vector<SoundCue> sounds;
  float spin = 0.0f;  // sum of the spins that fired this frame
  float glow = 0.0f;  // 0..1, the brightest active glow
};

// A ritual being played from a tap on; a new tap starts a new run.
class RitualRun {
 public:
  explicit RitualRun(const Ritual& ritual);

  // Advances by the frame time (negative or not finite counts as 0) and fires
  // every step that has become due, each once per run.
  RitualEffects update(float dt);
  // True once every step has fired and the latest one has ended.
  bool is_finished() const;

  float elapsed() const { return elapsed_; }

 private:
  std::vector<Step> steps_;
  std::vector<bool> fired_;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
};

}  // namespace swaylet_core::ritual

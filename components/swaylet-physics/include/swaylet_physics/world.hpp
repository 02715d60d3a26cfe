#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "swaylet_physics/charm.hpp"
#include "swaylet_physics/config.hpp"
#include "swaylet_physics/math.hpp"
#include "swaylet_physics/rope.hpp"

namespace swaylet_physics {

// A breeze gust while it blows.
struct Gust {
  float elapsed = 0.0f;    // s
  float duration = 0.0f;   // s
  float amplitude = 0.0f;  // pt/s², the sign is the direction
  float phase_a = 0.0f;    // radians
  float phase_b = 0.0f;    // radians

  friend bool operator==(const Gust&, const Gust&) = default;
};

// The user's hold on the charm.
struct Grab {
  Vec2 local;   // the held point in the charm's frame
  Vec2 point;   // where the held point is in the world
  Vec2 target;  // where the pointer wants it

  friend bool operator==(const Grab&, const Grab&) = default;
};

// One frame's snapshot for drawing, interpolated between the last two steps.
struct WorldState {
  std::vector<Vec2> points;  // the rope from the anchor, never empty
  Vec2 end;                  // the last rope point, where the charm hangs
  Vec2 center;               // the charm's centre of mass
  float angle = 0.0f;        // radians
};

struct AdvanceResult {
  std::uint32_t steps = 0;
  float dropped = 0.0f;  // frame time given up at the step limit, s

  friend bool operator==(const AdvanceResult&, const AdvanceResult&) = default;
};

// One hanging charm: rope, charm body, breeze, cursor air, grab and throw.
// It runs in fixed steps; a step allocates nothing, and once everything has
// rested long enough the world falls asleep and `advance` costs nothing until
// something wakes it. Arguments that are not finite are ignored.
class World {
 public:
  static std::expected<World, ConfigError> create(PhysicsConfig config, Vec2 anchor,
                                                  std::uint64_t seed);

  // Simulates `dt` seconds in fixed steps, at most the configured number.
  AdvanceResult advance(float dt);
  WorldState state() const;

  void begin_grab(Vec2 point);
  void move_grab(Vec2 point);
  // Lets go; `velocity` is the pointer's flick velocity.
  void end_grab(Vec2 velocity);
  // Moves the anchor and the rope rigidly with it; does not wake the world.
  void set_anchor(Vec2 point);
  void start_gust();
  // Air pushed by a cursor moving past the charm; true when it pushed.
  bool stir_air(Vec2 cursor, Vec2 cursor_velocity);
  // Adds a velocity to the rope's end.
  void kick(Vec2 velocity);
  // Adds angular velocity to the charm, radians per second.
  void spin(float delta);
  void wake();

  bool asleep() const { return asleep_; }
  const std::optional<Grab>& grab() const { return grab_; }
  const std::optional<Gust>& gust() const { return gust_; }
  std::optional<float> next_gust_in() const { return next_gust_in_; }
  Vec2 anchor() const { return rope_.anchor(); }
  const Rope& rope() const { return rope_; }
  const Charm& charm() const { return charm_; }
  const PhysicsConfig& config() const { return config_; }
  float base_breeze() const { return base_breeze_; }
  float base_air() const { return base_air_; }
  float accumulator() const { return accumulator_; }
  float rest_timer() const { return rest_timer_; }
  float step_length() const { return h_; }

  // The user's preferences scale these live; everything else stays as built.
  void set_breeze_strength(float strength) { config_.breeze.strength = strength; }
  void set_air_strength(float strength) { config_.air.strength = strength; }
  void stop_gust() { gust_.reset(); }
  void set_next_gust_in(std::optional<float> seconds) { next_gust_in_ = seconds; }

 private:
  World(PhysicsConfig config, Vec2 anchor, std::uint64_t seed);

  // One fixed step; true when it put the world to sleep.
  bool step();
  float gust_force();
  void fall_asleep();

  PhysicsConfig config_;
  Rope rope_;
  Charm charm_;
  std::optional<Gust> gust_;
  std::optional<float> next_gust_in_;
  SplitMix64 rng_;
  std::optional<Grab> grab_;
  float h_ = 0.0f;
  float prev_angle_ = 0.0f;
  float accumulator_ = 0.0f;
  float rest_timer_ = 0.0f;
  float base_breeze_ = 0.0f;
  float base_air_ = 0.0f;
  bool asleep_ = false;
};

}  // namespace swaylet_physics

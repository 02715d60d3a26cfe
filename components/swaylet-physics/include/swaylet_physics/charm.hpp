#pragma once

#include <optional>

#include "swaylet_physics/config.hpp"
#include "swaylet_physics/math.hpp"

namespace swaylet_physics {

// The rigid charm that swings as a pendulum from the rope's end. Its own frame
// has the attachment point at the origin and turns with `angle`.
struct Charm {
  std::optional<Vec2> prev_pivot;
  float angle = 0.0f;             // radians, 0 hanging straight
  float angular_velocity = 0.0f;  // radians per second
  float mass = 0.0f;
  float inertia = 0.0f;  // about the centre of mass (a disc)
  Vec2 center_offset;    // centre of mass in the charm's frame
  float radius = 0.0f;
  Vec2 prev_pivot_velocity;
  Vec2 pivot_acceleration;  // low-pass filtered

  // A charm at rest hanging straight from `pivot`.
  static Charm hanging(const PhysicsConfig& config, Vec2 pivot);

  // One step of the swing about `pivot` (the world position of the charm-frame
  // point `pivot_local`) under `acceleration`, felt in the pivot's moving frame.
  void step(Vec2 pivot, Vec2 pivot_local, Vec2 acceleration, float retention, float dt);

  // Where the centre of mass is when the attachment point is at `end`.
  Vec2 center(Vec2 end) const { return end + rotate(center_offset, angle); }
};

}  // namespace swaylet_physics

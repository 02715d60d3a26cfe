#pragma once

#include <cstddef>
#include <vector>

#include "swaylet_physics/config.hpp"
#include "swaylet_physics/math.hpp"

namespace swaylet_physics {

// The cord: a chain of unit point masses below a fixed anchor, integrated with
// position Verlet and held together by position-based constraints (XPBD with a
// compliance for stretching). Index 0 is the anchor, the last point the end the
// charm hangs from. Every list is sized once at construction, so nothing here
// allocates after that.
struct Rope {
  std::vector<Vec2> points;
  std::vector<Vec2> prev;       // positions at the start of the last step
  std::vector<float> inv_mass;  // 0 for the anchor and for a held end
  std::vector<float> lambdas;   // per segment, accumulated within one step
  float segment_length = 0.0f;
  float end_inv_mass = 0.0f;  // restored to the end when a grab ends
  float compliance = 0.0f;    // stretch compliance of one segment
  float max_stretch_ratio = 0.0f;

  // The rope at rest under gravity below `anchor`: each segment already
  // stretched by the load it carries, so a fresh rope does not bounce.
  static Rope hanging(const PhysicsConfig& config, Vec2 anchor);

  std::size_t segments() const { return lambdas.size(); }
  Vec2 anchor() const { return points.front(); }
  Vec2 end() const { return points.back(); }

  // Verlet for every movable point under the sideways force `gust` and
  // `gravity`; points of inverse mass 0 only forget their history.
  void integrate(float gust, float gravity, float retention, float h);

  // One pass of the four constraint sweeps: stretch (XPBD), bending limit,
  // maximum stretch from the anchor, and nothing above the anchor.
  void solve_pass(float h, float min_bend_ratio);

  // The largest distance a point moved during the last step.
  float max_displacement() const;

  // Moves every point and its history by `delta`; velocities are unchanged.
  void translate(Vec2 delta);
};

}  // namespace swaylet_physics

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swaylet_render/raster.hpp"

namespace swaylet_render::sparkle {

// One spark, in world units and seconds.
struct Particle {
  float x = 0.0F;
  float y = 0.0F;
  float vx = 0.0F;
  float vy = 0.0F;
  float life = 0.0F;      // seconds left
  float max_life = 0.0F;  // seconds at birth
  float size = 0.0F;      // drawn radius at birth
};

// The sparks of tap rituals: bursts around a point, slowed, pulled down and aged every frame.
struct Sparkles {
  static constexpr std::size_t kMaxParticles = 240;

  std::vector<Particle> particles;
  std::uint64_t rng = 0;  // SplitMix64 state
  raster::Rgba color{255.0F / 255.0F, 230.0F / 255.0F, 168.0F / 255.0F, 1.0F};

  explicit Sparkles(std::uint64_t seed);

  // Adds up to `count` particles within `spread` of (x, y), never beyond kMaxParticles alive;
  // a non-finite position, a duration not above 0 or a count of 0 adds none.
  void burst(std::uint32_t count, float x, float y, float spread, float duration);
  // Moves the particles on by dt seconds and drops those whose life has run out.
  void update(float dt);
};

}  // namespace swaylet_render::sparkle

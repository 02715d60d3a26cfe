/*
 * Keeps a capped pool of short-lived particles: burst scatters new ones around a point, and update
 * moves them, ages them and removes the expired. The random state lives in rng between bursts, so
 * the same seed and the same calls give the same particles.
 */
#include "swaylet_render/sparkle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "swaylet_physics/math.hpp"

namespace swaylet_render::sparkle {

Sparkles::Sparkles(std::uint64_t seed) : rng(seed) {
  particles.reserve(kMaxParticles);  // bursts never allocate while the charm plays
}

void Sparkles::burst(std::uint32_t count, float x, float y, float spread, float duration) {
  if (!std::isfinite(x) || !std::isfinite(y) || !(duration > 0.0F) || count == 0) {
    return;
  }
  // Works on a local generator resumed from rng; the state is written back after the loop, or the
  // next burst would repeat this one's random numbers.
  swaylet_physics::SplitMix64 generator(rng);
  for (std::uint32_t added = 0; added < count && particles.size() < kMaxParticles; ++added) {
    const float u1 = generator.next_unit();
    const float u2 = generator.next_unit();
    const float u3 = generator.next_unit();
    const float u4 = generator.next_unit();
    const float u5 = generator.next_unit();
    const float u6 = generator.next_unit();
    const float direction = u1 * (2.0F * std::numbers::pi_v<float>);
    const float distance = (0.2F + 0.8F * u2) * spread;
    const float speed = 40.0F + 110.0F * u3;
    const float life = (0.7F + 0.45F * u4) * duration;
    const float lift = 10.0F + 50.0F * u5;
    const float size = 1.0F + 1.6F * u6;
    const float c = std::cos(direction);
    const float s = std::sin(direction);
    particles.push_back(Particle{x + c * distance, y + s * distance, c * speed, s * speed - lift,
                                 life, life, size});
  }
  rng = generator.state();
}

void Sparkles::update(float dt) {
  if (dt == 0.0F || !std::isfinite(dt)) {
    return;
  }
  // Raising to the power dt makes the damping independent of the step size: a dt of 1 keeps 0.05
  // of the velocity, as do two steps of 0.5 at about 0.224 each.
  const float keep = std::pow(0.05F, dt);
  for (Particle& p : particles) {
    p.vx = p.vx * keep;
    p.vy = p.vy * keep + 420.0F * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.life -= dt;
  }
  std::erase_if(particles, [](const Particle& p) { return !(p.life > 0.0F); });
}

}  // namespace swaylet_render::sparkle

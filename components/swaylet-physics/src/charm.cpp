#include "swaylet_physics/charm.hpp"

#include <algorithm>
#include <cmath>

namespace swaylet_physics {

namespace {

constexpr float kAccelerationFilterTime = 0.02f;  // s
constexpr float kMaxAngularSpeed = 10.0f;         // rad/s

}  // namespace

Charm Charm::hanging(const PhysicsConfig& config, Vec2 pivot) {
  Charm charm;
  charm.prev_pivot = pivot;
  charm.mass = config.charm.mass;
  charm.inertia = 0.5f * charm.mass * config.charm.radius * config.charm.radius;
  charm.center_offset = {0.0f, config.charm.attachment_offset};
  charm.radius = config.charm.radius;
  return charm;
}

void Charm::step(Vec2 pivot, Vec2 pivot_local, Vec2 acceleration, float retention, float dt) {
  const Vec2 v = prev_pivot ? (pivot - *prev_pivot) / dt : Vec2{};
  const Vec2 a = (v - prev_pivot_velocity) / dt;
  prev_pivot = pivot;
  prev_pivot_velocity = v;
  // One wild sample (a teleported pivot) must not poison the filter for good.
  if (a.is_finite()) {
    pivot_acceleration +=
        (a - pivot_acceleration) * (1.0f - std::exp(-dt / kAccelerationFilterTime));
  }

  // A violent drag may tilt the charm, but never more than twice what gravity
  // and wind do on their own.
  const float limit = 2.0f * std::max(acceleration.length(), 1.0f);
  const Vec2 felt = acceleration - clamp_length(pivot_acceleration, limit);

  const Vec2 arm = rotate(center_offset - pivot_local, angle);
  const float alpha =
      mass * (arm.x * felt.y - arm.y * felt.x) / (mass * arm.length_squared() + inertia);

  float omega = (angular_velocity + alpha * dt) * retention;
  omega = std::clamp(omega, -kMaxAngularSpeed, kMaxAngularSpeed);
  if (std::isnan(omega)) {
    omega = 0.0f;
  }
  angular_velocity = omega;
  angle += dt * omega;
}

}  // namespace swaylet_physics

/*
 * Scales a charm manifest's physics settings by a size and a cord factor, creates the world from
 * them, and returns it with the matching scaled measures.
 */
#include "swaylet_platform/charm_world.hpp"

#include <cmath>

namespace swaylet_platform {

std::expected<BuiltWorld, swaylet_physics::ConfigError> build_world(
    const swaylet_core::manifest::CharmManifest& manifest, float size_scale, float cord_scale,
    swaylet_physics::Vec2 anchor, std::uint64_t seed) {
  auto config = manifest.physics_config(swaylet_physics::PhysicsConfig{});
  config.charm.radius *= size_scale;
  config.charm.attachment_offset *= size_scale;
  // The rope grows with the square root of the size: size_scale 4 with cord_scale 1 doubles its
  // length while the radius becomes four times as large.
  config.rope.length *= std::sqrt(size_scale) * cord_scale;
  auto world = swaylet_physics::World::create(config, anchor, seed);
  if (!world) {
    return std::unexpected(world.error());
  }
  CharmMeasures measures;
  measures.charm_radius = config.charm.radius;
  measures.rope_length = config.rope.length;
  measures.rope_thickness = manifest.rope.thickness.value_or(1.5f);
  measures.charm_size = manifest.size * size_scale;
  measures.cord_color = manifest.rope.color_rgb().value_or(CharmMeasures{}.cord_color);
  return BuiltWorld{std::move(*world), measures};
}

}  // namespace swaylet_platform

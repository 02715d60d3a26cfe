#pragma once

// A charm's manifest turned into a ready world at the user's size and cord
// scales, with the few sizes the overlay draws and lays out with.

#include <cstdint>
#include <expected>

#include "swaylet_core/manifest.hpp"
#include "swaylet_physics/world.hpp"
#include "swaylet_platform/charm_overlay.hpp"

namespace swaylet_platform {

struct BuiltWorld {
  swaylet_physics::World world;
  CharmMeasures measures;  // radius and rope length scaled; thickness not
};

// The charm's physics settings with the radius and attachment offset times
// the size scale and the rope length times sqrt(size scale) x cord scale, so a
// doubled charm does not get a doubled cord. Fails only when that setting
// does not validate (a zero scale, say), and then builds nothing.
std::expected<BuiltWorld, swaylet_physics::ConfigError> build_world(
    const swaylet_core::manifest::CharmManifest& manifest, float size_scale, float cord_scale,
    swaylet_physics::Vec2 anchor, std::uint64_t seed);

}  // namespace swaylet_platform

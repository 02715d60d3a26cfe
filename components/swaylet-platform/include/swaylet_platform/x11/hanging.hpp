#pragma once

// Hanging a charm by id: the registry's charm turned into what the overlay
// draws and moves, with its pictures, ritual and sounds. Main thread only.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "swaylet_core/builtin.hpp"
#include "swaylet_platform/x11/overlay.hpp"

namespace swaylet_platform::x11::hanging {

struct Look {
  std::optional<std::string> emoji;  // what the emoji charm shows; none: the default
  float size_scale = 1.4f;
  float cord_scale = 0.5f;
};

// The overlay's form of a loaded charm. Fails when the charm's physics at
// these scales do not validate.
std::expected<overlay::HangingCharm, std::string> make(
    const swaylet_core::builtin::LoadedCharm& charm, const Look& look, std::uint64_t seed);

// Installs the overlay with the charm `id` hanging at `placement`.
std::expected<void, overlay::OverlayError> install(bool debug_physics, const std::string& id,
                                                   const overlay::Placement& placement,
                                                   const Look& look);
// Replaces the hanging charm, keeping the emoji and scales.
std::expected<void, std::string> set_charm(const std::string& id);
// Shows another emoji; an emoji outside the table is refused.
std::expected<void, std::string> set_emoji(const std::string& emoji);
std::expected<void, std::string> set_scale(float size_scale, float cord_scale);
// Sound volume and mute follow the preferences.
void set_sound(bool muted, float volume);

}  // namespace swaylet_platform::x11::hanging

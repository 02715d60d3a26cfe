#pragma once

// The size and cord scales the charm hangs at, and the size choices.

#include <optional>
#include <string>
#include <string_view>

#include "swaylet_core/settings.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::settings::Preferences;

inline constexpr float kDefaultSizeScale = 1.4f;

// The size scale the charm hangs at: a stored sizeScale other than exactly
// 1.4 rules (clamped to 1 .. 2.6, 1.4 when not finite); at exactly 1.4 the
// legacy size choice of older state files decides. One rule for the overlay,
// the settings reply and the charm's screen point.
float effective_size_scale(const Preferences& preferences, const std::optional<std::string>& size);
// A size scale limited to 1 .. 2.6 (1.4 when not finite).
float limited_size_scale(float size_scale);
float effective_cord_scale(float cord_scale);
float limited_opacity(float opacity);
// The size choice nearest to a scale; a tie goes to the smaller one.
std::string_view nearest_size_key(float size_scale);
// "small" 1.0, "medium" 1.4, "large" 1.8, "extra-large" 2.3.
std::optional<float> size_choice_scale(std::string_view key);

}  // namespace swaylet_desktop::controller

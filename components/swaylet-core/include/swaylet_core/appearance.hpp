#pragma once

// The sizes the user can choose for the hanging charm.

#include <array>
#include <optional>
#include <string_view>

namespace swaylet_core::appearance {

enum class SizeChoice { small, medium, large, extra_large };

inline constexpr std::array<SizeChoice, 4> kSizeChoices = {
    SizeChoice::small, SizeChoice::medium, SizeChoice::large, SizeChoice::extra_large};

// "small", "medium", "large", "extra-large".
std::string_view key(SizeChoice choice);
// The choice with exactly this key (case-sensitive), or none.
std::optional<SizeChoice> from_key(std::string_view key);

}  // namespace swaylet_core::appearance

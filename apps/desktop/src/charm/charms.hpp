#pragma once

// The facts about a charm that choosing and placing it needs, as the charm
// registry of the core library knows them. Tests hand in charms of their own.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/manifest.hpp"

namespace swaylet_desktop {

inline constexpr std::string_view kBuiltinCharm = "lucky-star";

struct CharmFacts {
  std::string id;
  std::optional<std::string> category;
  float size = 0.0f;                 // points at scale 1
  std::optional<float> rope_length;  // points
  bool buddy = false;                // a desk buddy's walker: never hangs
  bool saying_template = false;
  bool clock_face = false;  // a clock charm: its alarm and chime apply
  // What a tap on it may say, and the bubble's size and colours.
  std::vector<swaylet_core::manifest::CharmMessage> messages{};
  std::optional<swaylet_core::manifest::MessageStyle> message_style{};
};

struct CharmSource {
  // The charm by id, or why it does not load.
  std::function<std::expected<CharmFacts, std::string>(std::string_view id)> load;
  // The listable charms in registry order, the built-in charm first.
  std::function<std::vector<std::string>()> listable;
};

// The charms of the charm registry: the built-in one, downloaded and own ones.
CharmSource builtin_charms();

}  // namespace swaylet_desktop

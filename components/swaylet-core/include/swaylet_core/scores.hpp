#pragma once

// The cricket board's settings as the state file keeps them.

#include <expected>
#include <optional>
#include <string>

#include "swaylet_core/json.hpp"

namespace swaylet_core::scores {

// A default-constructed record: no match hung, the classic design, on the right.
struct ScoreboardSettings {
  std::optional<std::string> match_id;
  std::string design = "classic";
  std::string place = "right";

  friend bool operator==(const ScoreboardSettings&, const ScoreboardSettings&) = default;
};

// "matchId" (text or null), "design", "place"; missing keys take their
// defaults, unknown keys are skipped, values are kept as they are.
std::expected<ScoreboardSettings, json::Error> read_scoreboard_settings(const json::Value& value);
json::Value to_json(const ScoreboardSettings& settings);

}  // namespace swaylet_core::scores

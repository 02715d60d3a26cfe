#pragma once

// Everything Swaylet remembers between runs, and the text of "state.json".
// Reading and writing files is the application's job; this module only turns
// text into a record and back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/greetings.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/rotation.hpp"
#include "swaylet_core/scores.hpp"
#include "swaylet_core/settings.hpp"

namespace swaylet_core::app_state {

// Favourites the gallery keeps.
inline constexpr std::size_t kMaxFavorites = 5;

// A default-constructed record is the state of a first start.
struct AppState {
  std::optional<std::string> charm;
  std::optional<std::string> size;  // the size choice older files carry instead of sizeScale
  std::optional<std::string> emoji;
  display::Placement placement{std::nullopt, std::nullopt, std::nullopt, 0.0f};
  settings::Preferences preferences;
  std::optional<std::string> install_id;
  std::optional<std::uint64_t> install_reported_day;
  std::vector<std::string> favorites;
  std::optional<std::string> seen_version;
  std::optional<std::string> announced_version;
  std::optional<rotation::Rotation> rotation;  // none while the charm timer is off
  greetings::Greetings greetings;
  buddy::Buddy buddy;
  scores::ScoreboardSettings scoreboard;

  friend bool operator==(const AppState&, const AppState&) = default;
};

// The fourteen keys of the state file, in the order they are written.
inline constexpr std::string_view kKeys[] = {"charm",
                                             "size",
                                             "emoji",
                                             "placement",
                                             "preferences",
                                             "install_id",
                                             "install_reported_day",
                                             "favorites",
                                             "seen_version",
                                             "announced_version",
                                             "rotation",
                                             "greetings",
                                             "buddy",
                                             "scoreboard"};

// A state file's text. Missing keys take their defaults and unknown keys are
// skipped, so older and newer files read; anything malformed at any depth
// (trailing text, a repeated key, a wrong type, an unknown enumeration
// string) fails the whole read. The result is not sanitised, only held to
// what the save commands keep (state_limits.hpp), on `today` when given.
std::expected<AppState, json::Error> read(std::string_view text,
                                          std::optional<std::int64_t> today = std::nullopt);
std::expected<AppState, json::Error> read_value(const json::Value& value,
                                                std::optional<std::int64_t> today = std::nullopt);

// All fourteen keys in order, absent values as null.
json::Value to_json(const AppState& state);
// The file's text: two-space pretty form, no line break at the end.
std::string write(const AppState& state);

}  // namespace swaylet_core::app_state

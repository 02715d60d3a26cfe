/*
 * Turns the saved state into JSON text and back. Reading parses the text, takes the object's
 * members one key at a time, hands the nested parts to their own modules' readers and then holds
 * the result to the save limits. A failure at any of these steps is returned as the error, so a
 * caller gets a whole state or none. Writing builds a single object with its members in a fixed
 * order and prints it.
 */
#include "swaylet_core/app_state.hpp"

#include "swaylet_core/buddy_file.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/state_limits.hpp"

namespace swaylet_core::app_state {

namespace {

std::expected<std::optional<std::string>, json::Error> optional_text(const json::Value& v) {
  return json::read_optional<std::string>(v, json::read_string);
}

}  // namespace

std::expected<AppState, json::Error> read_value(const json::Value& value,
                                                std::optional<std::int64_t> today) {
  // Starts from the defaults: a key the object lacks never reaches the lambda below, so its field
  // simply stays as constructed here.
  AppState s;
  // The names are passed one by one, so a further entry in kKeys would be skipped as unknown until
  // it is added here and given a branch below.
  json::ObjectFields fields(
      "struct AppState",
      {kKeys[0], kKeys[1], kKeys[2], kKeys[3], kKeys[4], kKeys[5], kKeys[6], kKeys[7], kKeys[8],
       kKeys[9], kKeys[10], kKeys[11], kKeys[12], kKeys[13]},
      json::UnknownKeys::skip);
  auto read = fields.read(
      value, [&](std::string_view key, const json::Value& v) -> std::expected<void, json::Error> {
        if (key == "charm")
          return json::assign(s.charm, optional_text(v));
        if (key == "size")
          return json::assign(s.size, optional_text(v));
        if (key == "emoji")
          return json::assign(s.emoji, optional_text(v));
        if (key == "placement")
          return json::assign(s.placement, display::read_placement(v));
        if (key == "preferences")
          return json::assign(s.preferences, settings::read_preferences(v));
        if (key == "install_id")
          return json::assign(s.install_id, optional_text(v));
        if (key == "install_reported_day") {
          return json::assign(s.install_reported_day,
                              json::read_optional<std::uint64_t>(v, json::read_u64));
        }
        if (key == "favorites")
          return json::assign(s.favorites, json::read_string_list(v));
        if (key == "seen_version")
          return json::assign(s.seen_version, optional_text(v));
        if (key == "announced_version")
          return json::assign(s.announced_version, optional_text(v));
        if (key == "rotation") {
          return json::assign(s.rotation,
                              json::read_optional<rotation::Rotation>(v, rotation::read_rotation));
        }
        if (key == "greetings")
          return json::assign(s.greetings, greetings::read(v));
        if (key == "buddy")
          return json::assign(s.buddy, buddy::read_buddy(v));
        // No test is needed for the last name, since unknown keys are skipped before they get
        // here. A listed name without its own branch would end up here and be read as scoreboard
        // settings.
        return json::assign(s.scoreboard, scores::read_scoreboard_settings(v));  // "scoreboard"
      });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  // Has to follow the whole read: the buddy's bookkeeping is cut to the reminders that are left,
  // and the object may hold its members in any order.
  state_limits::apply(s, today);
  return s;
}

std::expected<AppState, json::Error> read(std::string_view text,
                                          std::optional<std::int64_t> today) {
  // Text that is not JSON fails here with the parser's error, before any field is looked at; JSON
  // of the wrong shape fails in read_value.
  auto value = json::parse(text);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  return read_value(*value, today);
}

json::Value to_json(const AppState& s) {
  json::Array favorites;
  for (const std::string& id : s.favorites) {
    favorites.emplace_back(id);
  }
  auto member = [](std::string_view key, json::Value value) {
    return json::Member{std::string(key), {}, std::move(value)};
  };
  // Each key is written even when its field is absent, so the set of members does not depend on
  // the state.
  return json::Object{
      member("charm", json::Value::optional(s.charm)),
      member("size", json::Value::optional(s.size)),
      member("emoji", json::Value::optional(s.emoji)),
      member("placement", display::write_placement(s.placement)),
      member("preferences", settings::to_json(s.preferences)),
      member("install_id", json::Value::optional(s.install_id)),
      member("install_reported_day", json::Value::optional(s.install_reported_day)),
      member("favorites", std::move(favorites)),
      member("seen_version", json::Value::optional(s.seen_version)),
      member("announced_version", json::Value::optional(s.announced_version)),
      member("rotation", s.rotation ? rotation::to_json(*s.rotation) : json::Value()),
      member("greetings", greetings::to_json(s.greetings)),
      member("buddy", buddy::to_json(s.buddy)),
      member("scoreboard", scores::to_json(s.scoreboard)),
  };
}

std::string write(const AppState& state) {
  return json::write_pretty(to_json(state));
}

}  // namespace swaylet_core::app_state

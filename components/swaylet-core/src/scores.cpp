#include "swaylet_core/scores.hpp"

#include "swaylet_core/json_read.hpp"

namespace swaylet_core::scores {

std::expected<ScoreboardSettings, json::Error> read_scoreboard_settings(const json::Value& value) {
  ScoreboardSettings out;
  json::ObjectFields fields("struct ScoreboardSettings", {"matchId", "design", "place"},
                            json::UnknownKeys::skip);
  auto read = fields.read(
      value, [&](std::string_view key, const json::Value& v) -> std::expected<void, json::Error> {
        if (key == "matchId") {
          auto id = json::read_optional<std::string>(v, json::read_string);
          if (!id) {
            return std::unexpected(std::move(id.error()));
          }
          out.match_id = std::move(*id);
          return {};
        }
        auto text = json::read_string(v);
        if (!text) {
          return std::unexpected(std::move(text.error()));
        }
        (key == "design" ? out.design : out.place) = std::move(*text);
        return {};
      });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

json::Value to_json(const ScoreboardSettings& settings) {
  return json::Object{
      {"matchId", {}, json::Value::optional(settings.match_id)},
      {"design", {}, settings.design},
      {"place", {}, settings.place},
  };
}

}  // namespace swaylet_core::scores

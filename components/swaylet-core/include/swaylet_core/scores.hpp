#pragma once

// The cricket board: its settings as the state file keeps them, and the live
// score file the maker's storage server publishes. The score file is outside
// data that may be incomplete, stale or wrong: each match entry is read and
// checked on its own and dropped silently when anything about it fails, so
// one bad entry never spoils the list; only a file that is not JSON of the
// outer shape fails as a whole. Plain logic: the caller fetches the file.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// ---- the score file ------------------------------------------------------
//
// Field order below is the key order of the JSON the views receive. Texts
// are kept exactly as the feed wrote them. Numbers must be JSON integers
// within their field's width; null is accepted only for `starts_at`,
// `bowler` and `moment` (meaning absent); unknown keys are skipped; a key
// given twice refuses the record, and a refused nested record refuses the
// whole match.

struct Team {
  std::string short_name;  // "short"
  std::string name;
  std::string colour;  // "" or "#RRGGBB"

  friend bool operator==(const Team&, const Team&) = default;
};

struct Innings {
  std::uint8_t team = 0;  // position of the batting side in `teams`
  std::uint32_t runs = 0;
  std::uint8_t wickets = 0;
  std::string overs;  // as the feed writes it, such as "17.2"

  friend bool operator==(const Innings&, const Innings&) = default;
};

struct Batter {
  std::string name;
  std::uint32_t runs = 0;
  std::uint32_t balls = 0;
  std::uint32_t fours = 0;
  std::uint32_t sixes = 0;
  bool on_strike = false;

  friend bool operator==(const Batter&, const Batter&) = default;
};

struct Bowler {
  std::string name;
  std::string figures;

  friend bool operator==(const Bowler&, const Bowler&) = default;
};

// The latest big moment; the feed raises `seq` for each new one.
struct Moment {
  std::uint64_t seq = 0;
  std::string kind;  // "six", "four" or "wicket"

  friend bool operator==(const Moment&, const Moment&) = default;
};

struct Match {
  std::string id;
  std::string title;
  std::string format;                     // "", "t20", "odi", "test" or "other"
  std::string status;                     // "live", "done" or "upcoming"
  std::optional<std::int64_t> starts_at;  // Unix seconds
  std::vector<Team> teams;
  std::vector<Innings> innings;  // in playing order; the last is the current one
  std::string note;
  std::vector<Batter> batters;
  std::optional<Bowler> bowler;
  std::vector<std::string> this_over;  // one text per ball of the current over
  std::optional<Moment> moment;
  std::string result;
  bool test = false;

  // Appends the match as the views read it: the compact JSON of to_json.
  void serialize(std::string& out) const;

  friend bool operator==(const Match&, const Match&) = default;
};

// The whole file. The match entries are kept as raw values: each is read on
// its own by match_from_value.
struct ScoreFile {
  std::int64_t updated_at = 0;  // Unix seconds; 0 when the file has none
  json::Array matches;
};

// Reads the file's text strictly: JSON with nothing but white space after
// it, an object whose "updatedAt" (a signed 64-bit integer) and "matches"
// (an array) occur at most once and are not null.
std::expected<ScoreFile, json::Error> read_score_file(std::string_view text);

// Reads one entry by the types above only, without the plausibility rules.
std::expected<Match, json::Error> read_match(const json::Value& value);

// The entry as a match when it reads and passes every plausibility rule.
// A start time the views cannot show as a date (beyond kMaxViewSeconds
// either side of 1970) counts as none, and a moment whose `seq` the views
// cannot hold exactly (above kMaxViewInteger) as no moment.
std::optional<Match> match_from_value(const json::Value& value);

// The views read numbers as double-precision floats and dates as
// milliseconds within 8.64e15 of 1970.
inline constexpr std::uint64_t kMaxViewInteger = (std::uint64_t{1} << 53) - 1;
inline constexpr std::int64_t kMaxViewSeconds = 8'640'000'000'000;

// Element tests of the plausibility rules: true when every element passes.
// Counts are checked by match_from_value before these.
bool innings_ok(std::span<const Innings> innings);
bool batters_ok(std::span<const Batter> batters);
bool this_over_ok(std::span<const std::string> balls);
bool bowler_ok(const Bowler& bowler);
// A note or result line: at most 80 characters.
bool short_text_ok(std::string_view text);

// The most matches a list keeps.
inline constexpr std::size_t kMaxMatches = 40;

// The board's list: the plausible entries, the first of each id (decided
// after the rules, so a bad entry hides no later good one), live first, then
// upcoming, then the rest, each by start time (none counts as 0) with ties in
// feed order, at most kMaxMatches.
std::vector<Match> matches_from(const json::Array& values);

// The match as one object holding all 14 keys in the declared order, null for
// an absent start, bowler or moment.
json::Value to_json(const Match& match);

}  // namespace swaylet_core::scores

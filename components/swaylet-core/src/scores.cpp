/*
 * Turns a score file into a short, ordered list of matches fit to show, and writes matches back
 * out as JSON. The work is split so that one bad match cannot spoil the rest: read_score_file
 * leaves the matches as raw JSON, then matches_from passes each through match_from_value, which
 * checks shape and then limits, and drops those that fail. What is left is freed of repeated ids,
 * sorted and cut to length. Scoreboard settings are read and written separately.
 */
#include "swaylet_core/scores.hpp"

#include <algorithm>
#include <set>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::scores {

namespace {

using detail::Done;

constexpr std::size_t kMaxTeams = 2;
constexpr std::size_t kMaxInnings = 4;
constexpr std::size_t kMaxBatters = 2;
constexpr std::size_t kMaxBalls = 12;

// Reads the members of a record through ObjectFields (unknown keys skipped,
// a repeated key refused), then checks its required keys.
template <class Record, class OnMember>
std::expected<Record, json::Error> read_record(const json::Value& value, std::string_view name,
                                               std::initializer_list<std::string_view> keys,
                                               std::initializer_list<std::string_view> required,
                                               OnMember&& on_member) {
  // Starts from a default Record, so an optional key that is missing keeps its default. on_member
  // is called only for keys in the keys list, which is why the callbacks below can let their last
  // branch stand for the one key not yet named.
  Record out;
  json::ObjectFields fields(name, keys, json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    return on_member(out, key, v);
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  // Runs after the walk because it depends on which keys the walk has seen. The required names
  // should also be in keys, since fields outside that list are skipped.
  if (auto present = fields.require(required); !present) {
    return std::unexpected(present.error());
  }
  return out;
}

std::expected<Team, json::Error> read_team(const json::Value& value) {
  return read_record<Team>(value, "struct Team", {"short", "name", "colour"}, {"short"},
                           [](Team& t, std::string_view key, const json::Value& v) -> Done {
                             // Picks the target field first and then assigns once, which works
                             // because all three members are strings. "colour" is the key left for
                             // the last branch.
                             return json::assign(key == "short"  ? t.short_name
                                                 : key == "name" ? t.name
                                                                 : t.colour,
                                                 json::read_string(v));
                           });
}

std::expected<Innings, json::Error> read_innings(const json::Value& value) {
  return read_record<Innings>(value, "struct Innings", {"team", "runs", "wickets", "overs"},
                              {"team", "runs", "wickets", "overs"},
                              [](Innings& i, std::string_view key, const json::Value& v) -> Done {
                                if (key == "team")
                                  return json::assign(i.team, json::read_u8(v));
                                if (key == "runs")
                                  return json::assign(i.runs, json::read_u32(v));
                                if (key == "wickets")
                                  return json::assign(i.wickets, json::read_u8(v));
                                return json::assign(i.overs, json::read_string(v));
                              });
}

// "fours", "sixes" and "onStrike" may be missing and then keep their defaults; the other three
// keys must be there.
std::expected<Batter, json::Error> read_batter(const json::Value& value) {
  return read_record<Batter>(
      value, "struct Batter", {"name", "runs", "balls", "fours", "sixes", "onStrike"},
      {"name", "runs", "balls"}, [](Batter& b, std::string_view key, const json::Value& v) -> Done {
        if (key == "name")
          return json::assign(b.name, json::read_string(v));
        if (key == "onStrike")
          return json::assign(b.on_strike, json::read_bool(v));
        return json::assign(key == "runs"    ? b.runs
                            : key == "balls" ? b.balls
                            : key == "fours" ? b.fours
                                             : b.sixes,
                            json::read_u32(v));
      });
}

std::expected<Bowler, json::Error> read_bowler(const json::Value& value) {
  return read_record<Bowler>(value, "struct Bowler", {"name", "figures"}, {"name", "figures"},
                             [](Bowler& b, std::string_view key, const json::Value& v) -> Done {
                               return json::assign(key == "name" ? b.name : b.figures,
                                                   json::read_string(v));
                             });
}

std::expected<Moment, json::Error> read_moment(const json::Value& value) {
  return read_record<Moment>(value, "struct Moment", {"seq", "kind"}, {"seq", "kind"},
                             [](Moment& m, std::string_view key, const json::Value& v) -> Done {
                               if (key == "seq")
                                 return json::assign(m.seq, json::read_u64(v));
                               return json::assign(m.kind, json::read_string(v));
                             });
}

// The limit is in characters as text::count_chars counts them, not in bytes, so names with accents
// or in other scripts are not cut short by their encoding.
bool fits(std::string_view text, std::size_t characters) {
  return text::count_chars(text) <= characters;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// Empty means no colour was given and is accepted. Otherwise the form is a hash and six hex digits
// in either case: "#1a2B3c" passes, the short "#fff" does not.
bool colour_ok(std::string_view colour) {
  return colour.empty() || (colour.size() == 7 && colour.front() == '#' &&
                            std::all_of(colour.begin() + 1, colour.end(),
                                        [](char c) { return text::hex_digit(c) >= 0; }));
}

// Only the short name must hold visible text, since it is the one required key of a team; the full
// name may be empty.
bool team_ok(const Team& team) {
  return !text::is_blank(team.short_name) && fits(team.short_name, 5) && fits(team.name, 40) &&
         colour_ok(team.colour);
}

// Sort key for matches_from: live first, then upcoming, then everything else. By the time it is
// used, match_from_value has let only three statuses through, so the rest means "done".
int status_rank(std::string_view status) {
  return status == "live" ? 0 : status == "upcoming" ? 1 : 2;
}

}  // namespace

// No key is required, so missing settings keep their defaults. The design and place are taken as
// any string and are not compared with a list of known names here.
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
        // Reached only for "design" and "place", as "matchId" has returned above and unknown keys
        // are skipped.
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

// Fails only for text that is not JSON, a top level of the wrong shape, or a wrong type for one of
// the two keys. Both keys may be missing.
std::expected<ScoreFile, json::Error> read_score_file(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  return read_record<ScoreFile>(
      *value, "struct ScoreFile", {"updatedAt", "matches"}, {},
      [](ScoreFile& f, std::string_view key, const json::Value& v) -> Done {
        if (key == "updatedAt")
          return json::assign(f.updated_at, json::read_i64(v));
        if (!v.is_array())
          return std::unexpected(json::invalid_type(v, "a sequence"));
        // The elements are kept unread on purpose: reading them as Match here would let one
        // malformed entry fail the whole file.
        f.matches = v.as_array();
        return {};
      });
}

// Checks types and required keys only; lengths, ranges and allowed words are left to
// match_from_value. Unknown keys are skipped, so extra fields in the data do no harm.
std::expected<Match, json::Error> read_match(const json::Value& value) {
  return read_record<Match>(
      value, "struct Match",
      {"id", "title", "format", "status", "startsAt", "teams", "innings", "note", "batters",
       "bowler", "thisOver", "moment", "result", "test"},
      {"id", "status", "teams"}, [](Match& m, std::string_view key, const json::Value& v) -> Done {
        if (key == "startsAt")
          return json::assign(m.starts_at, json::read_optional<std::int64_t>(v, json::read_i64));
        if (key == "teams")
          return json::assign(m.teams, detail::read_list<Team>(v, read_team));
        if (key == "innings")
          return json::assign(m.innings, detail::read_list<Innings>(v, read_innings));
        if (key == "batters")
          return json::assign(m.batters, detail::read_list<Batter>(v, read_batter));
        if (key == "bowler")
          return json::assign(m.bowler, json::read_optional<Bowler>(v, read_bowler));
        if (key == "thisOver")
          return json::assign(m.this_over, json::read_string_list(v));
        if (key == "moment")
          return json::assign(m.moment, json::read_optional<Moment>(v, read_moment));
        if (key == "test")
          return json::assign(m.test, json::read_bool(v));
        // The six string members share this return. Any key of another type has to be handled
        // above it, or it would be read as a string into result.
        return json::assign(key == "id"       ? m.id
                            : key == "title"  ? m.title
                            : key == "format" ? m.format
                            : key == "status" ? m.status
                            : key == "note"   ? m.note
                                              : m.result,
                            json::read_string(v));
      });
}

// team is an index into the match's teams, so 0 and 1 are the only values that point at one of the
// two. An empty list passes, as for a match not yet begun.
bool innings_ok(std::span<const Innings> innings) {
  return std::all_of(innings.begin(), innings.end(), [](const Innings& i) {
    return i.team <= 1 && i.runs <= 1999 && i.wickets <= 10 && fits(i.overs, 6);
  });
}

bool batters_ok(std::span<const Batter> batters) {
  return std::all_of(batters.begin(), batters.end(), [](const Batter& b) {
    return fits(b.name, 30) && b.runs <= 999 && b.balls <= 999;
  });
}

bool this_over_ok(std::span<const std::string> balls) {
  return std::all_of(balls.begin(), balls.end(),
                     [](const std::string& ball) { return fits(ball, 3); });
}

bool bowler_ok(const Bowler& bowler) {
  return fits(bowler.name, 30) && fits(bowler.figures, 16);
}

bool short_text_ok(std::string_view text) {
  return fits(text, 80);
}

// Gives a match or nothing, with no reason for the refusal. Most broken rules drop the entry, but
// an unusable start time or moment number is only cleared, because the match can still be shown
// without it.
std::optional<Match> match_from_value(const json::Value& value) {
  auto read = read_match(value);
  if (!read) {
    return std::nullopt;
  }
  // m refers to the value inside read, so it must not be used once that value is moved into kept
  // below. The order of the tests matters too: the team count is checked before teams[0] and
  // teams[1] are touched, and the bowler and moment are checked for presence before they are
  // opened.
  const Match& m = *read;
  // The rules in their fixed order; the first failure drops the entry.
  const bool plausible =
      manifest::is_valid_id(m.id) && fits(m.title, 80) &&
      (m.format.empty() || one_of(m.format, {"t20", "odi", "test", "other"})) &&
      one_of(m.status, {"live", "done", "upcoming"}) && m.teams.size() == kMaxTeams &&
      team_ok(m.teams[0]) && team_ok(m.teams[1]) && m.innings.size() <= kMaxInnings &&
      innings_ok(m.innings) && short_text_ok(m.note) && m.batters.size() <= kMaxBatters &&
      batters_ok(m.batters) && (!m.bowler || bowler_ok(*m.bowler)) &&
      m.this_over.size() <= kMaxBalls && this_over_ok(m.this_over) &&
      (!m.moment || one_of(m.moment->kind, {"six", "four", "wicket"})) && short_text_ok(m.result);
  if (!plausible) {
    return std::nullopt;
  }
  Match kept = std::move(*read);
  // A start time outside plus or minus kMaxViewSeconds is removed and the match stays;
  // matches_from then sorts it as if it started at 0.
  if (kept.starts_at && (*kept.starts_at < -kMaxViewSeconds || *kept.starts_at > kMaxViewSeconds)) {
    kept.starts_at.reset();
  }
  // The whole moment goes, not just its number, since seq and kind are both required for a moment
  // to be read back.
  if (kept.moment && kept.moment->seq > kMaxViewInteger) {
    kept.moment.reset();
  }
  return kept;
}

// Refused entries leave no trace in the result, so it may be shorter than the input or empty, and
// the caller gets no error.
std::vector<Match> matches_from(const json::Array& values) {
  std::vector<Match> kept;
  std::set<std::string, std::less<>> ids;
  for (const json::Value& value : values) {
    auto match = match_from_value(value);
    // An id is recorded only for an entry that passed, so a broken entry does not block a good one
    // with the same id further on. Of two good ones, the first is kept.
    if (match && ids.insert(match->id).second) {
      kept.push_back(std::move(*match));
    }
  }
  // Orders by status and then by start, with a missing start counted as 0. A live match starting
  // at 500 comes before an upcoming one at 100, and two upcoming ones at 300 and 200 swap places.
  // Full ties keep their input order because the sort is stable.
  std::stable_sort(kept.begin(), kept.end(), [](const Match& a, const Match& b) {
    const int rank_a = status_rank(a.status);
    const int rank_b = status_rank(b.status);
    if (rank_a != rank_b) {
      return rank_a < rank_b;
    }
    return a.starts_at.value_or(0) < b.starts_at.value_or(0);
  });
  // Cutting after the sort means that finished matches are the first to go, and live ones are lost
  // only if they alone exceed the limit.
  if (kept.size() > kMaxMatches) {
    kept.resize(kMaxMatches);
  }
  return kept;
}

// Writes every key that read_match knows, even when the value is empty or missing, so a consumer
// can count on a fixed set of keys. The lists are built first and then moved into the object.
json::Value to_json(const Match& m) {
  json::Array teams;
  for (const Team& t : m.teams) {
    teams.push_back(
        json::Object{{"short", {}, t.short_name}, {"name", {}, t.name}, {"colour", {}, t.colour}});
  }
  json::Array innings;
  for (const Innings& i : m.innings) {
    // The team index and wickets are read as 8-bit values; widening them to unsigned makes sure
    // they are written as plain numbers.
    innings.push_back(json::Object{{"team", {}, unsigned{i.team}},
                                   {"runs", {}, i.runs},
                                   {"wickets", {}, unsigned{i.wickets}},
                                   {"overs", {}, i.overs}});
  }
  json::Array batters;
  for (const Batter& b : m.batters) {
    batters.push_back(json::Object{{"name", {}, b.name},
                                   {"runs", {}, b.runs},
                                   {"balls", {}, b.balls},
                                   {"fours", {}, b.fours},
                                   {"sixes", {}, b.sixes},
                                   {"onStrike", {}, b.on_strike}});
  }
  // Stays a default Value when there is no bowler, so the key is still written; moment below works
  // the same way.
  json::Value bowler;
  if (m.bowler) {
    bowler = json::Object{{"name", {}, m.bowler->name}, {"figures", {}, m.bowler->figures}};
  }
  json::Value moment;
  if (m.moment) {
    moment = json::Object{{"seq", {}, m.moment->seq}, {"kind", {}, m.moment->kind}};
  }
  json::Array this_over(m.this_over.begin(), m.this_over.end());
  return json::Object{
      {"id", {}, m.id},
      {"title", {}, m.title},
      {"format", {}, m.format},
      {"status", {}, m.status},
      {"startsAt", {}, json::Value::optional(m.starts_at)},
      {"teams", {}, std::move(teams)},
      {"innings", {}, std::move(innings)},
      {"note", {}, m.note},
      {"batters", {}, std::move(batters)},
      {"bowler", {}, std::move(bowler)},
      {"thisOver", {}, std::move(this_over)},
      {"moment", {}, std::move(moment)},
      {"result", {}, m.result},
      {"test", {}, m.test},
  };
}

// Appends to out without clearing it, so a caller can build a longer text around the match.
void Match::serialize(std::string& out) const {
  out += json::write_compact(to_json(*this));
}

}  // namespace swaylet_core::scores

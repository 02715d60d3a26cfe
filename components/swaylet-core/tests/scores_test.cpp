/*
 * Checks how JSON from a score feed becomes match records and how those records are written out
 * again. Small builders assemble JSON text with one detail changed, and the readers are then asked
 * to accept, refuse, drop or order the result. Two levels of strictness are pinned down: a fault
 * in the outer shape refuses the whole file, while a faulty entry costs only that entry. The last
 * tests serialize matches and read the text back, so writer and reader have to agree on keys,
 * escapes and defaults. The tests share no state, and each builds its own input.
 */
#include "swaylet_core/scores.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace scores = swaylet_core::scores;
namespace json = swaylet_core::json;

// Counts pieces, not bytes: repeat("é", 80) gives 80 characters in 160 bytes, which lets the cases
// below tell a limit on characters from one on bytes. A count of zero or less gives an empty
// string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The result already carries its quotes and escapes, so it can be spliced into a raw literal as a
// complete JSON value. A caller that adds quotes of its own would break the text.
std::string js(std::string_view text) {
  return json::quote(text);
}

// A small plausible entry with extra members after its required ones.
std::string entry(const std::string& extra = "") {
  // The comma is added only when something follows it, because JSON allows no trailing comma.
  // extra must be complete "key": value text. Nothing stops it from naming a key twice, which is
  // how the repeated-key cases are made.
  return R"({"id": "m1", "status": "live", "teams": [{"short": "IND"}, {"short": "AUS"}])" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

// The same with these two teams.
std::string teams(const std::string& first, const std::string& second) {
  // Both arguments go in as raw JSON, not as quoted text, so a case can put a bare string where a
  // team object belongs.
  return R"({"id": "m1", "status": "live", "teams": [)" + first + ", " + second + "]}";
}

// The id passes through js, so whatever it holds the entry still parses, and a refusal comes from
// the rule for ids and not from the JSON parser.
std::string with_id(const std::string& id) {
  return R"({"id": )" + js(id) +
         R"(, "status": "live", "teams": [{"short": "A"}, {"short": "B"}]})";
}

// Puts one innings into an otherwise plausible entry, so a refusal can only come from the given
// fields. The braces are supplied here; callers pass just the members between them.
std::string innings(const std::string& fields) {
  return entry(R"("innings": [{)" + fields + "}]");
}

// Works like innings, for a list of one batter. The case with three batters writes out its own
// list.
std::string batter(const std::string& fields) {
  return entry(R"("batters": [{)" + fields + "}]");
}

// Repeats one ball text count times. The separator goes before each element except the first, so
// no comma trails, and a count of zero gives an empty array.
std::string balls(int count, std::string_view ball = "4") {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += (i ? ", " : "") + js(ball);
  return entry(R"("thisOver": [)" + list + "]");
}

// what labels a failure, text is the entry as JSON, and stays tells whether match_from_value
// should yield a match.
struct EntryCase {
  std::string what;
  std::string text;
  bool stays;
};

// Many limits are tested at the last accepted value and the first refused one: an id of 48 bytes
// stays and one of 49 goes, 12 balls stay and 13 go. A case that stays may still lose a field. The
// moment with seq 18446744073709551615 passes here, although NumbersTheViewsCannotShowAreDropped
// expects that moment to be gone from the match.
TEST(MatchFromValue, EachEntryStaysOrGoesByItsRules) {
  // Ids are limited in bytes but shown texts in characters, so a short of 5 emoji stays although
  // it takes 20 bytes. null is accepted for bowler, moment and startsAt, but not for title.
  // Whole-number fields refuse 12.0 and 1e2 because of how they are written, even though both
  // values are whole. Team 256 must be refused too: cut to eight bits it would become 0, which is
  // a valid team.
  const std::vector<EntryCase> cases = {
      {"the smallest plausible entry", entry(), true},
      {"id of 48 bytes", with_id(repeat("a", 48)), true},
      {"id of 49 bytes", with_id(repeat("a", 49)), false},
      {"id with two hyphens in a row", with_id("ind--aus"), true},
      {"id beginning with a hyphen", with_id("-ind"), false},
      {"id ending with a hyphen", with_id("ind-"), false},
      {"empty id", with_id(""), false},
      {"id with a capital", with_id("Ind-aus"), false},
      {"title of 80 two-byte characters", entry(R"("title": )" + js(repeat("é", 80))), true},
      {"title of 81 characters", entry(R"("title": )" + js(repeat("é", 81))), false},
      {"empty format", entry(R"("format": "")"), true},
      {"format t20", entry(R"("format": "t20")"), true},
      {"format in capitals", entry(R"("format": "T20")"), false},
      {"status with a capital",
       R"({"id": "m1", "status": "Live", "teams": [{"short": "A"}, {"short": "B"}]})", false},
      {"no status", R"({"id": "m1", "teams": [{"short": "A"}, {"short": "B"}]})", false},
      {"no id", R"({"status": "live", "teams": [{"short": "A"}, {"short": "B"}]})", false},
      {"no teams", R"({"id": "m1", "status": "live"})", false},
      {"one team", R"({"id": "m1", "status": "live", "teams": [{"short": "A"}]})", false},
      {"three teams",
       R"({"id": "m1", "status": "live", "teams": [{"short": "A"}, {"short": "B"}, {"short": "C"}]})",
       false},
      {"short of three letters and a space each side",
       teams(R"({"short": " IND "})", R"({"short": "B"})"), true},
      {"short of white space only", teams(R"({"short": " \t "})", R"({"short": "B"})"), false},
      {"short of 6 characters", teams(R"({"short": "A"})", R"({"short": "ABCDEF"})"), false},
      {"short of 5 emoji", teams(R"({"short": "🏏🏏🏏🏏🏏"})", R"({"short": "B"})"),
       true},
      {"team name of 41 characters",
       teams(R"({"short": "A", "name": )" + js(repeat("n", 41)) + "}", R"({"short": "B"})"), false},
      {"colour in mixed case", teams(R"({"short": "A", "colour": "#aBcDeF"})", R"({"short": "B"})"),
       true},
      {"colour of 6 bytes", teams(R"({"short": "A", "colour": "#abcde"})", R"({"short": "B"})"),
       false},
      {"colour without #", teams(R"({"short": "A", "colour": "abcdef0"})", R"({"short": "B"})"),
       false},
      {"colour with a letter past f",
       teams(R"({"short": "A"})", R"({"short": "B", "colour": "#abcdeg"})"), false},
      {"team given as a text", teams(R"("A")", R"({"short": "B"})"), false},
      {"innings of team 1", innings(R"("team": 1, "runs": 1999, "wickets": 10, "overs": "19.6")"),
       true},
      {"innings of team 2", innings(R"("team": 2, "runs": 10, "wickets": 1, "overs": "1")"), false},
      {"11 wickets", innings(R"("team": 0, "runs": 10, "wickets": 11, "overs": "1")"), false},
      {"2000 runs", innings(R"("team": 0, "runs": 2000, "wickets": 1, "overs": "1")"), false},
      {"overs of 7 characters",
       innings(R"("team": 0, "runs": 1, "wickets": 1, "overs": "1234567")"), false},
      {"innings without overs", innings(R"("team": 0, "runs": 1, "wickets": 1)"), false},
      {"team 256 beyond its width",
       innings(R"("team": 256, "runs": 1, "wickets": 1, "overs": "1")"), false},
      {"a fifth innings",
       entry(R"("innings": [)" +
             repeat(R"({"team": 0, "runs": 1, "wickets": 0, "overs": "1"}, )", 4) +
             R"({"team": 1, "runs": 1, "wickets": 0, "overs": "1"}])"),
       false},
      {"batter on 999 off 999", batter(R"("name": "Kohli", "runs": 999, "balls": 999)"), true},
      {"batter on 1000", batter(R"("name": "Kohli", "runs": 1000, "balls": 9)"), false},
      {"batter off 1000 balls", batter(R"("name": "Kohli", "runs": 9, "balls": 1000)"), false},
      {"batter without balls", batter(R"("name": "Kohli", "runs": 9)"), false},
      {"batter name of 31 characters",
       batter(R"("name": )" + js(repeat("k", 31)) + R"(, "runs": 1, "balls": 1)"), false},
      {"three batters",
       entry(R"("batters": [)" + repeat(R"({"name": "a", "runs": 1, "balls": 1}, )", 2) +
             R"({"name": "c", "runs": 1, "balls": 1}])"),
       false},
      {"figures of 16 characters",
       entry(R"("bowler": {"name": "Bumrah", "figures": )" + js(repeat("1", 16)) + "}"), true},
      {"figures of 17 characters",
       entry(R"("bowler": {"name": "Bumrah", "figures": )" + js(repeat("1", 17)) + "}"), false},
      {"bowler null", entry(R"("bowler": null)"), true},
      {"bowler without figures", entry(R"("bowler": {"name": "Bumrah"})"), false},
      {"12 ball texts", balls(12), true},
      {"13 ball texts", balls(13), false},
      {"a ball of 3 characters", balls(1, "1wd"), true},
      {"a ball of 4 characters", balls(1, "12wd"), false},
      {"moment of a six", entry(R"("moment": {"seq": 18446744073709551615, "kind": "six"})"), true},
      {"moment written with a capital", entry(R"("moment": {"seq": 3, "kind": "Six"})"), false},
      {"moment without seq", entry(R"("moment": {"kind": "four"})"), false},
      {"moment null", entry(R"("moment": null)"), true},
      {"note of 80 characters", entry(R"("note": )" + js(repeat("n", 80))), true},
      {"result of 81 characters", entry(R"("result": )" + js(repeat("r", 81))), false},
      {"runs as 12.0", innings(R"("team": 0, "runs": 12.0, "wickets": 1, "overs": "1")"), false},
      {"runs as 1e2", innings(R"("team": 0, "runs": 1e2, "wickets": 1, "overs": "1")"), false},
      {"runs as a text", innings(R"("team": 0, "runs": "12", "wickets": 1, "overs": "1")"), false},
      {"negative runs", innings(R"("team": 0, "runs": -1, "wickets": 1, "overs": "1")"), false},
      {"startsAt null", entry(R"("startsAt": null)"), true},
      {"negative startsAt", entry(R"("startsAt": -86400)"), true},
      {"startsAt past 64 bits", entry(R"("startsAt": 9223372036854775808)"), false},
      {"title null", entry(R"("title": null)"), false},
      {"test as 1", entry(R"("test": 1)"), false},
      {"a repeated key", entry(R"("note": "a", "note": "b")"), false},
      {"unknown keys", entry(R"("venue": {"x": [1, 2]}, "Title": 5)"), true},
      {"an array in place of an object", R"(["m1", "", "", "live"])", false},
  };
  for (const EntryCase& c : cases) {
    auto value = json::parse(c.text);
    // Without this check a case with broken JSON would pass as refused for the wrong reason. It
    // also shows that json::parse lets a repeated key through, so the duplicate has to be caught
    // when the entry is read.
    ASSERT_TRUE(value.has_value()) << c.what << ": " << c.text;
    EXPECT_EQ(scores::match_from_value(*value).has_value(), c.stays) << c.what << ": " << c.text;
  }
}

// The first entry gives all fourteen keys but leaves its second team and second batter short, so
// defaults inside a record appear next to given values. The expected records are filled by
// position: a Batter takes name, runs, balls, fours, sixes and then the strike flag.
TEST(MatchFromValue, ReadsEveryFieldAndFillsTheDefaults) {
  auto full = json::parse(R"({
    "id": "ind-aus-1", "title": "1st T20", "format": "t20", "status": "live", "startsAt": 1700000000,
    "teams": [{"short": "IND", "name": "India", "colour": "#1155CC"}, {"short": "AUS"}],
    "innings": [{"team": 1, "runs": 187, "wickets": 6, "overs": "20"},
                {"team": 0, "runs": 120, "wickets": 3, "overs": "14.2"}],
    "note": "India need 68", "batters": [{"name": "Rohit", "runs": 40, "balls": 22, "fours": 3,
    "sixes": 2, "onStrike": true}, {"name": "Gill", "runs": 12, "balls": 9}],
    "bowler": {"name": "Starc", "figures": "3-0-28-1"}, "thisOver": ["1", "6", "W"],
    "moment": {"seq": 41, "kind": "wicket"}, "result": "", "test": true})");
  ASSERT_TRUE(full.has_value());
  auto match = scores::match_from_value(*full);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->starts_at, 1700000000);
  EXPECT_EQ(match->teams[0], (scores::Team{"IND", "India", "#1155CC"}));
  EXPECT_EQ(match->teams[1], (scores::Team{"AUS", "", ""}));
  // Innings keep the order of the feed and are not sorted by team: team 1 was listed first, so
  // index 1 holds team 0.
  EXPECT_EQ(match->innings[1], (scores::Innings{0, 120, 3, "14.2"}));
  EXPECT_EQ(match->batters[0], (scores::Batter{"Rohit", 40, 22, 3, 2, true}));
  EXPECT_EQ(match->batters[1], (scores::Batter{"Gill", 12, 9, 0, 0, false}));
  EXPECT_EQ(match->bowler, (scores::Bowler{"Starc", "3-0-28-1"}));
  EXPECT_EQ(match->this_over, (std::vector<std::string>{"1", "6", "W"}));
  EXPECT_EQ(match->moment, (scores::Moment{41, "wicket"}));
  EXPECT_TRUE(match->test);

  // The shortest entry shows the defaults of a match. Missing texts and lists become empty, while
  // start time, bowler and moment stay absent, so a start of 0 can be told from no start at all.
  auto small = scores::match_from_value(*json::parse(entry()));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->title, "");
  EXPECT_EQ(small->format, "");
  EXPECT_FALSE(small->starts_at.has_value());
  EXPECT_TRUE(small->innings.empty());
  EXPECT_FALSE(small->bowler.has_value());
  EXPECT_FALSE(small->moment.has_value());
  EXPECT_FALSE(small->test);
}

// The views read a start time as a date and a moment's seq as a number:
// values they cannot show exactly are dropped, and the match stays.
TEST(MatchFromValue, NumbersTheViewsCannotShowAreDropped) {
  // field is one JSON member added to the entry. An empty starts_at or seq means the match must
  // come out without that value, which is also the expectation when field does not mention it.
  struct Case {
    std::string field;
    std::optional<std::int64_t> starts_at;
    std::optional<std::uint64_t> seq;
  };
  // A start of 8640000000000 is kept on both sides of zero and one more is dropped. Read as
  // seconds, that is 8.64e15 milliseconds, the furthest a JavaScript date reaches.
  // 9007199254740991 is 2^53 - 1; from 2^53 on, a double can no longer tell each whole number from
  // its neighbour, so 9007199254740992 is dropped.
  const Case cases[] = {
      {R"("startsAt": 8640000000000)", 8'640'000'000'000, std::nullopt},
      {R"("startsAt": -8640000000000)", -8'640'000'000'000, std::nullopt},
      {R"("startsAt": 8640000000001)", std::nullopt, std::nullopt},
      {R"("startsAt": 10000000000000)", std::nullopt, std::nullopt},
      {R"("startsAt": -9223372036854775808)", std::nullopt, std::nullopt},
      {R"("moment": {"seq": 9007199254740991, "kind": "six"})", std::nullopt,
       9'007'199'254'740'991},
      {R"("moment": {"seq": 9007199254740992, "kind": "six"})", std::nullopt, std::nullopt},
      {R"("moment": {"seq": 18446744073709551615, "kind": "four"})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto match = scores::match_from_value(*json::parse(entry(c.field)));
    ASSERT_TRUE(match.has_value()) << c.field;
    EXPECT_EQ(match->starts_at, c.starts_at) << c.field;
    // A seq that cannot be shown takes its whole moment with it. The check therefore turns an
    // absent moment into an empty optional, and a moment left behind with some other number would
    // fail.
    EXPECT_EQ(match->moment ? std::optional(match->moment->seq) : std::nullopt, c.seq) << c.field;
  }
}

// match_from_value says only whether there is a match, while read_match also carries an error that
// tells why not. The tests search for the record or key inside the message, so the wording around
// it may change without breaking them.
TEST(MatchReader, RefusalsNameTheRecordAndTheKey) {
  auto team_text = scores::read_match(*json::parse(teams(R"("A")", R"({"short": "B"})")));
  ASSERT_FALSE(team_text.has_value());
  EXPECT_NE(team_text.error().message.find("struct Team"), std::string::npos)
      << team_text.error().message;
  auto twice = scores::read_match(*json::parse(entry(R"("note": "a", "note": "b")")));
  ASSERT_FALSE(twice.has_value());
  EXPECT_NE(twice.error().message.find("duplicate field `note`"), std::string::npos);
  auto no_balls = scores::read_match(*json::parse(batter(R"("name": "K", "runs": 1)")));
  ASSERT_FALSE(no_balls.has_value());
  EXPECT_NE(no_balls.error().message.find("missing field `balls`"), std::string::npos);
}

// The unknown key source and the white space after the document are accepted. Both known keys may
// be missing: updatedAt then reads as 0 and matches as an empty list.
TEST(ScoreFile, ReadsTheOuterShapeAndLeavesTheEntriesAlone) {
  auto file = scores::read_score_file(
      R"({"updatedAt": 1700000123, "matches": [3, "x", null, {"id": "BAD"}, )" + entry() +
      R"(], "source": "feed"})" + "\n ");
  ASSERT_TRUE(file.has_value()) << file.error().to_string();
  EXPECT_EQ(file->updated_at, 1700000123);
  ASSERT_EQ(file->matches.size(), 5u);
  // Judging starts only here. The file still holds all five values, among them a number, a string,
  // a null and an object with a bad id, and matches_from reduces them to m1.
  const auto matches = scores::matches_from(file->matches);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].id, "m1");

  auto bare = scores::read_score_file(R"({"matches": []})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->updated_at, 0);
  auto empty = scores::read_score_file("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->matches.empty());
}

// These texts are either not JSON or have the wrong outer shape, and none may give a partial
// result. Leaving matches or updatedAt out is fine, but writing null for them is not.
// 9223372036854775808 is 2^63, one more than a signed 64-bit number can hold.
TEST(ScoreFile, TheWholeFileIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "<html>404</html>"},
      {"a string at the top", R"("matches")"},
      {"a number at the top", "42"},
      {"null at the top", "null"},
      {"an array at the top", "[1700000000, []]"},
      {"trailing text", R"({"matches": []} x)"},
      {"two documents", R"({"matches": []}{})"},
      {"matches null", R"({"matches": null})"},
      {"matches an object", R"({"matches": {}})"},
      {"matches repeated", R"({"matches": [], "matches": []})"},
      {"updatedAt null", R"({"updatedAt": null, "matches": []})"},
      {"updatedAt repeated", R"({"updatedAt": 1, "updatedAt": 2, "matches": []})"},
      {"updatedAt as a string", R"({"updatedAt": "1700000000", "matches": []})"},
      {"updatedAt past 64 bits", R"({"updatedAt": 9223372036854775808, "matches": []})"},
      {"updatedAt with a fraction", R"({"updatedAt": 1.5, "matches": []})"},
      {"an empty body", ""},
  };
  for (const auto& [what, text] : cases) {
    auto file = scores::read_score_file(text);
    EXPECT_FALSE(file.has_value()) << what;
  }
  // Valid JSON of the wrong type gets an error that names the expected record.
  auto shape = scores::read_score_file("true");
  ASSERT_FALSE(shape.has_value());
  EXPECT_NE(shape.error().message.find("struct ScoreFile"), std::string::npos);
}

// Builds the value directly, without text, for tests in which only id, status, start and title
// matter. The startsAt member is present even when starts is empty, and the two teams are there
// because an entry without them would be refused.
json::Value match_value(const std::string& id, const std::string& status,
                        std::optional<std::int64_t> starts, const std::string& title = "") {
  return json::Object{
      {"id", {}, id},
      {"title", {}, title},
      {"status", {}, status},
      {"startsAt", {}, json::Value::optional(starts)},
      {"teams",
       {},
       json::Array{json::Object{{"short", {}, "A"}}, json::Object{{"short", {}, "B"}}}}};
}

// Joining the ids lets a test compare a whole order as one string, and a failure then prints both
// orders. The ids used here hold no spaces, so the joined text is unambiguous.
std::string ids_of(const std::vector<scores::Match>& matches) {
  std::string out;
  for (const scores::Match& m : matches)
    out += (out.empty() ? "" : " ") + m.id;
  return out;
}

// Feed order settles duplicates, not start time: the first a starts at 5 and still beats the
// second, which starts at 1. An entry must pass the rules before its id counts as taken, otherwise
// the b with 81 characters of title would shut out the good one.
TEST(MatchesFrom, FirstPlausibleOfEachIdWinsAfterTheRules) {
  json::Array values = {
      match_value("a", "live", 5, "first a"),
      match_value("a", "live", 1, "second a"),
      match_value("b", "live", 9, repeat("x", 81)),  // implausible: hides nothing
      match_value("b", "live", 9, "good b"),
  };
  const auto matches = scores::matches_from(values);
  ASSERT_EQ(ids_of(matches), "a b");
  EXPECT_EQ(matches[0].title, "first a");
  EXPECT_EQ(matches[1].title, "good b");
}

// A missing start sorts as 0: up-none follows up-neg at -5 and ties with up-zero, and done-none
// precedes done-early at 10. Ties keep feed order, so live-a stays ahead of live-a2, both at 100,
// and up-none ahead of up-zero. An unstable sort could swap them.
TEST(MatchesFrom, LiveThenUpcomingThenTheRestByStartWithTiesInFeedOrder) {
  json::Array values = {
      match_value("done-early", "done", 10), match_value("up-late", "upcoming", 500),
      match_value("live-b", "live", 300),    match_value("up-none", "upcoming", std::nullopt),
      match_value("up-neg", "upcoming", -5), match_value("live-a", "live", 100),
      match_value("up-zero", "upcoming", 0), match_value("done-none", "done", std::nullopt),
      match_value("live-a2", "live", 100),
  };
  EXPECT_EQ(ids_of(scores::matches_from(values)),
            "live-a live-a2 live-b up-neg up-none up-zero up-late done-none done-early");
}

// The cut has to come after the sorting. The live match is the 46th value and would be lost if the
// list were cut first. It takes one of the forty places, which leaves thirty-nine for up-0 to
// up-38.
TEST(MatchesFrom, KeepsTheFirstFortyInBoardOrder) {
  json::Array values;
  // 45 upcoming matches starting later and later, then 1 live one at the end.
  for (int i = 0; i < 45; ++i)
    values.push_back(match_value("up-" + std::to_string(i), "upcoming", 1000 + i));
  values.push_back(match_value("now", "live", 99999));
  const auto matches = scores::matches_from(values);
  ASSERT_EQ(matches.size(), scores::kMaxMatches);
  EXPECT_EQ(matches.front().id, "now");
  EXPECT_EQ(matches.back().id, "up-38");
  // Having nothing to show is an empty list and not an error, both for no values and for values
  // that are not objects.
  EXPECT_TRUE(scores::matches_from({}).empty());
  EXPECT_TRUE(scores::matches_from({json::Value(1), json::Value("x"), json::Value()}).empty());
}

// The exact text is compared because the writer emits every key in a fixed order, even those the
// feed left out. An absent start, bowler or moment becomes null, a missing text "" and a missing
// list [].
TEST(MatchJson, AllFourteenKeysInOrderWithNullsAndEmptyLists) {
  const auto match = scores::match_from_value(*json::parse(entry()));
  ASSERT_TRUE(match.has_value());
  std::string text;
  match->serialize(text);
  EXPECT_EQ(
      text,
      R"({"id":"m1","title":"","format":"","status":"live","startsAt":null,)"
      R"("teams":[{"short":"IND","name":"","colour":""},{"short":"AUS","name":"","colour":""}],)"
      R"("innings":[],"note":"","batters":[],"bowler":null,"thisOver":[],"moment":null,)"
      R"("result":"","test":false})");
  // serialize appends.
  std::string after = "[";
  // Text already in the buffer is kept, so several matches can be written into one string, but a
  // caller that reuses a buffer must clear it first.
  match->serialize(after);
  EXPECT_EQ(after, "[" + text);
}

// The known keys arrive in reverse, so the expected order can only come from the writer. The
// unknown extra and x do not return, while omitted members appear with their defaults, such as
// fours as 0.
TEST(MatchJson, FullMatchWritesItsRecordsInOrderAndDropsUnknownKeys) {
  const auto match = scores::match_from_value(*json::parse(R"({
    "extra": 1, "test": true, "result": "Won", "moment": {"kind": "six", "seq": 7, "x": 0},
    "thisOver": ["6"], "bowler": {"figures": "1-0-6-0", "name": "Starc"},
    "batters": [{"onStrike": true, "balls": 2, "runs": 6, "name": "Rohit"}], "note": "n",
    "innings": [{"overs": "0.2", "wickets": 0, "runs": 6, "team": 0}],
    "teams": [{"colour": "#ffffff", "name": "India", "short": "IND"}, {"short": "AUS"}],
    "startsAt": -1, "status": "done", "format": "odi", "title": "t", "id": "m2"})"));
  ASSERT_TRUE(match.has_value());
  std::string text;
  match->serialize(text);
  EXPECT_EQ(
      text,
      R"({"id":"m2","title":"t","format":"odi","status":"done","startsAt":-1,)"
      R"("teams":[{"short":"IND","name":"India","colour":"#ffffff"},{"short":"AUS","name":"","colour":""}],)"
      R"("innings":[{"team":0,"runs":6,"wickets":0,"overs":"0.2"}],"note":"n",)"
      R"("batters":[{"name":"Rohit","runs":6,"balls":2,"fours":0,"sixes":0,"onStrike":true}],)"
      R"("bowler":{"name":"Starc","figures":"1-0-6-0"},"thisOver":["6"],)"
      R"("moment":{"seq":7,"kind":"six"},"result":"Won","test":true})");
}

// Comparing the written form catches an escape that is wrong but that the reader would undo
// unnoticed. The round trip then catches a character lost or changed in the other fields.
TEST(MatchJson, TextsWriteWithJsonEscapesAndReadBackUnchanged) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash/", R"("back\\slash/")"},
      {"line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
      {std::string("nul\0bell\x07\x1f\b\f", 12), R"("nul\u0000bell\u0007\u001f\b\f")"},
      {"🏏 six! ஆறு", R"("🏏 six! ஆறு")"},
  };
  for (const auto& [original, written] : texts) {
    // Filled by hand so that original reaches the writer without passing through the parser first.
    // id, status and two teams are needed or the text would be refused on reading back. original
    // also serves as a batter's name, so it must stay under 31 characters.
    scores::Match match;
    match.id = "m1";
    match.status = "live";
    match.title = original;
    match.note = original;
    match.teams = {{"A", original, ""}, {"B", "", ""}};
    match.batters = {{original, 1, 1, 0, 0, false}};
    std::string text;
    match.serialize(text);
    EXPECT_NE(text.find(R"("title":)" + written), std::string::npos) << text;
    auto back = json::parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    auto read = scores::match_from_value(*back);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, match);
  }
}

// Whatever the reader accepts, the writer must be able to express and the reader must take back
// unchanged. The entries cover a set start and test flag, a batter with defaulted members, and a
// full list of 12 balls in a three-byte character.
TEST(MatchJson, EveryAcceptedMatchReadsBackEqual) {
  auto file = scores::read_score_file(R"({"matches": [)" + entry(R"("startsAt": 5, "test": true)") +
                                      ", " + batter(R"("name": "K", "runs": 3, "balls": 4)") +
                                      ", " + balls(12, "•") + "]}");
  ASSERT_TRUE(file.has_value());
  for (const json::Value& value : file->matches) {
    auto match = scores::match_from_value(value);
    ASSERT_TRUE(match.has_value());
    std::string text;
    match->serialize(text);
    auto again = scores::match_from_value(*json::parse(text));
    ASSERT_TRUE(again.has_value()) << text;
    EXPECT_EQ(*again, *match);
  }
}

}  // namespace

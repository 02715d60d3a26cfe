/*
 * Exercises the greeting settings through their whole life: read from JSON, asked which greeting
 * is due, marked as shown, tidied for saving and written back. The due checks take the minute of
 * the day and a day number as arguments, so the tests choose the time and share no state. Reading
 * checks types and leaves the meaning of values alone; a malformed time or an odd day count is
 * dealt with at save time, or passed over when a greeting is due. Saving has two parts: normalised
 * refuses or tidies what was entered, and with_stored_bookkeeping puts back the stored marks.
 */
#include "swaylet_core/greetings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace greetings = swaylet_core::greetings;
namespace json = swaylet_core::json;
using greetings::Greetings;
using greetings::GreetingTime;
using greetings::SaveRefusal;

// A fixed day number. The tests depend just on whether a mark equals it or lies a day to either
// side, not on the date it falls on.
constexpr std::int64_t kToday = 20'400;

// Turns a clock text into minutes since midnight, so "09:05" becomes 545. The text must be one
// that parse_at accepts, since the result is dereferenced directly.
std::uint32_t at(const char* text) {
  return *greetings::parse_at(text);
}

// Text that is not JSON fails the test here, so an error in the result comes from the record's own
// rules and not from the parser.
std::expected<Greetings, json::Error> read_text(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return greetings::read(value ? *value : json::Value());
}

// Two characters are needed on each side of the colon, counted after the outer white space is
// trimmed. A plus sign counts as one of them.
TEST(GreetingTimes, ParseAtTakesTwoCharactersEachSide) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> minute;
  };
  // "+9:05" passes as 9 * 60 + 5 = 545, while "9:00" fails for having one character before the
  // colon. The ideographic space is a separate literal because a hex escape would otherwise
  // swallow the digits 07 that follow it.
  const Case cases[] = {
      {"09:00", 540},
      {"00:00", 0},
      {"23:59", 1439},
      {" 23:59 ", 1439},
      {" 07:30\n", 450},
      {"\xE3\x80\x80"
       "07:30",
       450},  // ideographic space
      {"+9:05", 545},
      {"09:+5", 545},
      {"9:00", std::nullopt},
      {"7:30", std::nullopt},
      {"07:3", std::nullopt},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"-1:00", std::nullopt},
      {"09:00:00", std::nullopt},
      {"++:00", std::nullopt},
      {"0 9:00", std::nullopt},
      {"09-00", std::nullopt},
      {"0a:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(greetings::parse_at(c.text), c.minute) << '"' << c.text << '"';
  }
}

// A time stays due for 30 minutes, with the end excluded: 09:00 covers up to 09:29 and 09:15 up to
// 09:44. The windows overlap from 09:15 to 09:29.
TEST(GreetingsDue, OverlappingWindowsGreetOneAfterTheOther) {
  Greetings g;
  g.times = {{"09:00", true, ""}, {"09:15", true, ""}};
  // Captures the settings by reference, so calls made after mark_shown see the new mark. A dash
  // stands for nothing due.
  const auto due_at = [&](const char* now) -> std::string {
    const GreetingTime* time = g.due(at(now), kToday);
    return time ? time->at : "-";
  };
  EXPECT_EQ(due_at("08:59"), "-");
  EXPECT_EQ(due_at("09:10"), "09:00");
  g.mark_shown("09:00", kToday);
  // 09:00 has been shown and 09:15 has not begun, so nothing is due.
  EXPECT_EQ(due_at("09:10"), "-");
  EXPECT_EQ(due_at("09:16"), "09:15");
  // Still inside the 09:00 window, but its mark for today lets the later time through.
  EXPECT_EQ(due_at("09:29"), "09:15");
  EXPECT_EQ(due_at("09:30"), "09:15");
  EXPECT_EQ(due_at("09:44"), "09:15");
  // 09:15 plus 30 minutes is the first minute outside the window.
  EXPECT_EQ(due_at("09:45"), "-");
}

TEST(GreetingsDue, SwitchesOddTimesMidnightAndAClockSetBack) {
  struct Case {
    const char* what;
    Greetings settings;
    const char* now;
    std::int64_t today;
    const char* due;
  };
  // The defaults make a record that is switched on and has no marks, so a row spells out just what
  // it changes.
  const auto with = [](std::vector<GreetingTime> times, bool on = true,
                       std::map<std::string, std::int64_t> shown = {}) {
    Greetings g;
    g.on = on;
    g.times = std::move(times);
    g.shown = std::move(shown);
    return g;
  };
  // A time that is off or does not parse is passed over, and the search goes on to the next one.
  // Windows end at midnight: 23:45 is due at 23:59 but not at 00:00, though 30 minutes have not
  // passed. A mark blocks a greeting just when it equals today, so one dated tomorrow, left behind
  // when the clock was set back, does not silence it.
  const Case cases[] = {
      {"greetings off", with({{"09:00", true, ""}}, false), "09:05", kToday, "-"},
      {"time off", with({{"09:00", false, ""}, {"09:01", true, ""}}), "09:05", kToday, "09:01"},
      {"one hour digit", with({{"9:00", true, ""}}), "09:05", kToday, "-"},
      {"23:45 at the last minute", with({{"23:45", true, ""}}), "23:59", kToday, "23:45"},
      {"23:45 after midnight", with({{"23:45", true, ""}}), "00:00", kToday + 1, "-"},
      {"shown yesterday", with({{"09:00", true, ""}}, true, {{"09:00", kToday - 1}}), "09:05",
       kToday, "09:00"},
      {"clock set back", with({{"09:00", true, ""}}, true, {{"09:00", kToday + 1}}), "09:05",
       kToday, "09:00"},
      {"shown today", with({{"09:00", true, ""}}, true, {{"09:00", kToday}}), "09:05", kToday, "-"},
  };
  for (const Case& c : cases) {
    const GreetingTime* time = c.settings.due(at(c.now), c.today);
    EXPECT_EQ(time ? time->at : "-", c.due) << c.what;
  }
}

TEST(GreetingsDue, FestivalLineAfterTheEarliestEnabledTime) {
  Greetings evening;
  // 13:30 is off and "7:00" does not parse, which leaves 17:30 as the earliest time that counts.
  evening.times = {{"13:30", false, ""}, {"17:30", true, ""}, {"7:00", true, ""}};
  Greetings off = evening;
  off.on = false;
  Greetings none;
  // A default record comes with three times, so they have to be cleared to test the case without
  // any.
  none.times.clear();
  Greetings shown_today = evening;
  shown_today.festival_shown = kToday;
  Greetings festivals_off = evening;
  festivals_off.festivals = false;
  struct Case {
    const char* what;
    const Greetings* settings;
    const char* now;
    bool due;
  };
  // The festival line has no end of window: once its time has come it stays due for the rest of
  // the day until it is marked. If greetings are off or no times exist, it waits for 09:00
  // instead. Switching greetings off does not stop it; its own switch does.
  const Case cases[] = {
      {"before the earliest enabled time", &evening, "17:29", false},
      {"at it", &evening, "17:30", true},
      {"no upper bound", &evening, "23:59", true},
      {"greetings off: 09:00", &off, "08:59", false},
      {"greetings off: 09:00", &off, "09:00", true},
      {"no times: 09:00", &none, "08:59", false},
      {"no times: 09:00", &none, "09:00", true},
      {"shown today", &shown_today, "23:00", false},
      {"festivals off", &festivals_off, "23:00", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.settings->festival_due(at(c.now), kToday), c.due) << c.what << " " << c.now;
  }
}

TEST(GreetingsRecord, ReadsDefaultsAndRefusesBadValues) {
  EXPECT_EQ(read_text("{}"), Greetings{});
  // The unknown keys "colour" and "x" are ignored, null included, so the error comes from "times".
  EXPECT_EQ(read_text(R"({"colour": "red", "times": {"x": 1}, "x": null})").error().message,
            "invalid type: map, expected a sequence");
  EXPECT_EQ(read_text(R"({"colour": "red"})"), Greetings{});
  // A list given as empty stays empty; the three default times apply just when the key is missing.
  EXPECT_TRUE(read_text(R"({"times": []})")->times.empty());
  EXPECT_EQ(read_text(R"({"festivalDays": 10})")->festival_days, 10u);
  // Reading keeps the malformed "9:0" as it is, and a missing text becomes an empty one.
  EXPECT_EQ(read_text(R"({"times": [{"at": "9:0", "on": false}]})")->times,
            (std::vector<GreetingTime>{{"9:0", false, ""}}));
  // Inside the map of marks a repeated key is allowed and the last value wins, in contrast to
  // repeated fields of the record, which are refused below.
  EXPECT_EQ(read_text(R"({"festivalShown": -3, "shown": {"b": 1, "a": -2, "b": 4}})")->shown,
            (std::map<std::string, std::int64_t>{{"a", -2}, {"b", 4}}));

  struct Case {
    const char* text;
    const char* message;
  };
  // The messages are compared word for word. 4294967296 is one more than a 32-bit unsigned value
  // can hold, and 14.0 is refused for being a floating point number even though it is whole.
  const Case cases[] = {
      {R"({"lastLine": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"times": [{"on": false}]})", "missing field `at`"},
      {R"({"on": true, "on": false})", "duplicate field `on`"},
      {R"({"times": [{"at": "09:00", "at": "10:00"}]})", "duplicate field `at`"},
      {R"({"festivalDays": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"festivalDays": 14.0})", "invalid type: floating point `14.0`, expected u32"},
      {R"({"festivalShown": null})", "invalid type: null, expected i64"},
      {R"({"shown": {"09:00": "today"}})", "invalid type: string \"today\", expected i64"},
      {R"({"festivalCountry": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"times": [7]})", "invalid type: integer `7`, expected struct GreetingTime"},
      {R"([])", "invalid type: sequence, expected struct Greetings"},
  };
  for (const Case& c : cases) {
    const auto read = read_text(c.text);
    // Must stop the test on success, since asking for the error of a good result is undefined.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(GreetingsRecord, WritesTheNineKeysInOrderAndReadsThemBack) {
  Greetings g;
  // Given in reverse on purpose: the map sorts by key, so "09:00" is written first.
  g.shown = {{"13:30", kToday}, {"09:00", -1}};
  g.last_line = 16;
  g.festival_shown = -5;
  const json::Value value = greetings::to_json(g);
  // Compares the full text, so a change in key order, naming or defaults shows up here.
  EXPECT_EQ(json::write_compact(value),
            R"({"on":true,"times":[{"at":"09:00","on":true,"text":""},)"
            R"({"at":"13:30","on":true,"text":""},{"at":"17:30","on":true,"text":""}],)"
            R"("shown":{"09:00":-1,"13:30":20400},"lastLine":16,"festivals":true,)"
            R"("festivalCountry":"","festivalDays":14,"festivalTag":true,"festivalShown":-5})");
  EXPECT_EQ(greetings::read(value), g);
  EXPECT_EQ(greetings::read(greetings::to_json(Greetings{})), Greetings{});
}

TEST(GreetingsSave, TestsAndTidiesInOrder) {
  // Replaces the default times with the given ones, each switched on.
  const auto times = [](std::vector<std::pair<const char*, std::string>> list) {
    Greetings g;
    g.times.clear();
    for (auto& [at_text, message] : list) {
      g.times.push_back({at_text, true, message});
    }
    return g;
  };
  const std::string letters140(140, 'x');
  struct Case {
    const char* what;
    Greetings settings;
    std::optional<SaveRefusal> refusal;
  };
  // Eight good times and a ninth that does not parse. The expected refusal is too_many, so the
  // count is checked before the times are read.
  Greetings nine = times({{"00:00", ""},
                          {"01:00", ""},
                          {"02:00", ""},
                          {"03:00", ""},
                          {"04:00", ""},
                          {"05:00", ""},
                          {"06:00", ""},
                          {"07:00", ""},
                          {"bad", ""}});
  Greetings lower = times({});
  lower.festival_country = "in";
  Greetings three_letters = lower;
  three_letters.festival_country = "IND";
  Greetings digit = lower;
  digit.festival_country = "I1";
  Greetings country_and_time = times({{"09:00", ""}, {"09:00", ""}});
  country_and_time.festival_country = "in";
  // Rows with two faults fix the order of the checks. Rows are taken in turn, and within a row the
  // time comes before the text: a long text in the first row beats a bad time in the second, but a
  // bad time beats a long text in the same row. The country is tested before duplicates. Times are
  // compared after trimming, so " 09:00" equals "09:00", and the text of 141 letters is still too
  // long once its spaces are gone.
  const Case cases[] = {
      {"nine times, one bad", nine, SaveRefusal::too_many},
      {"same time", times({{"09:00", ""}, {" 09:00", ""}}), SaveRefusal::same_time},
      {"a second that does not parse", times({{"09:00", ""}, {"9:00", ""}}), SaveRefusal::bad_time},
      {"one hour digit", times({{"7:30", ""}}), SaveRefusal::bad_time},
      {"141 letters", times({{"09:00", " " + letters140 + "x "}}), SaveRefusal::too_long},
      {"too long first, bad time second", times({{"09:00", letters140 + "x"}, {"9:00", ""}}),
       SaveRefusal::too_long},
      {"both in one row", times({{"9:00", letters140 + "x"}}), SaveRefusal::bad_time},
      {"lower-case country", lower, SaveRefusal::bad_country},
      {"three letters", three_letters, SaveRefusal::bad_country},
      {"a digit", digit, SaveRefusal::bad_country},
      {"the country before the same time", country_and_time, SaveRefusal::bad_country},
      {"no times", times({}), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto result = greetings::normalised(c.settings);
    // Turns the result into an optional refusal, where no value means the settings were accepted.
    EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.refusal) << c.what;
  }
}

TEST(GreetingsSave, CanonicalTimesTrimmedTextsAndSteadyValues) {
  Greetings g;
  // Two regional indicators are two characters: 138 letters and a flag fit.
  const std::string flag_text = std::string(138, 'y') + "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB3";
  // The times are out of order and one is in a loose form, so both sorting and rewriting have work
  // to do.
  g.times = {{"18:00", false, " \tsee you\n"},
             {"+9:05", true, std::string(" ") + std::string(140, 'x') + " "},
             {"07:00", true, flag_text}};
  g.festival_country = " IN ";
  g.festival_days = 10;
  g.shown = {{"anything", 3}};
  g.last_line = 9;
  const auto result = greetings::normalised(g);
  ASSERT_TRUE(result) << greetings::code(result.error());
  // "+9:05" comes back as "09:05", the rows are in time order, and the time that is off is kept
  // with its switch unchanged.
  EXPECT_EQ(result->times, (std::vector<GreetingTime>{{"07:00", true, flag_text},
                                                      {"09:05", true, std::string(140, 'x')},
                                                      {"18:00", false, "see you"}}));
  EXPECT_EQ(result->festival_country, "IN");
  EXPECT_EQ(result->festival_days, 14u);
  EXPECT_EQ(result->last_line, 9u);  // the bookkeeping is not this step's

  // 3, 7 and 30 are kept as they are, while 0, 10 above and 31 become 14. An odd value is replaced
  // and does not refuse the save.
  for (const auto& [days, kept] :
       {std::pair{0u, 14u}, {3u, 3u}, {7u, 7u}, {30u, 30u}, {31u, 14u}}) {
    Greetings d;
    d.festival_days = days;
    EXPECT_EQ(greetings::normalised(d)->festival_days, kept) << days;
  }
  Greetings empty_country;
  empty_country.festival_country = "  ";
  EXPECT_EQ(greetings::normalised(empty_country)->festival_country, "");
}

// `page` plays the settings being saved, whose marks may be out of date; `stored` holds the marks
// that count.
TEST(GreetingsSave, StoredBookkeepingWinsAndShownFollowsTheTimes) {
  Greetings stored;
  stored.shown = {{"09:00", kToday}, {"13:30", kToday - 1}, {"17:30", kToday}};
  stored.last_line = 4;
  stored.festival_shown = kToday;
  Greetings page;
  page.times = {{"09:00", true, ""}, {"17:45", true, ""}};
  page.shown = {{"17:45", kToday}};
  page.last_line = 9;
  page.festival_shown = 0;
  const Greetings kept = greetings::with_stored_bookkeeping(page, stored);
  // 09:00 is the one time with a stored mark that is still in the new list. The marks of the
  // removed 13:30 and 17:30 go, and the page's own mark for 17:45 is not taken over.
  EXPECT_EQ(kept.shown, (std::map<std::string, std::int64_t>{{"09:00", kToday}}));
  EXPECT_EQ(kept.last_line, 4u);
  EXPECT_EQ(kept.festival_shown, kToday);
  EXPECT_EQ(kept.times, page.times);
  // The kept mark stops a second 09:00 greeting today; the moved time greets.
  EXPECT_EQ(kept.due(at("09:05"), kToday), nullptr);
  EXPECT_EQ(kept.due(at("17:50"), kToday)->at, "17:45");

  // Without times there is nothing for a mark to belong to, so none are kept.
  page.times.clear();
  EXPECT_TRUE(greetings::with_stored_bookkeeping(page, stored).shown.empty());
}

TEST(GreetingsNames, FirstWordOfTheFullName) {
  // The word ends at the first white space and is cut to 24 characters; the cut can leave a
  // trailing hyphen. The escaped row checks that a word of multi-byte characters comes back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", ""},
      {"Asha", "Asha"},
      {"  Asha \t Devi  ", "Asha"},
      {"ArunachalamVenkataraman-Ko", "ArunachalamVenkataraman-"},  // 26 characters: cut to 24
      {"\xE0\xAE\x85\xE0\xAE\xB0\xE0\xAF\x81\xE0\xAE\xA3\xE0\xAF\x8D Kumar",
       "\xE0\xAE\x85\xE0\xAE\xB0\xE0\xAF\x81\xE0\xAE\xA3\xE0\xAF\x8D"},
  };
  for (const auto& [full, first] : cases) {
    EXPECT_EQ(greetings::first_name(full), first) << full;
  }
  EXPECT_EQ(greetings::first_name(std::string(30, 'z')), std::string(24, 'z'));
}

}  // namespace

/*
 * Exercises the festival calendar from JSON text to the words shown to a person. The path runs
 * from JSON values through Festival::from_value, which takes or refuses an entry, to the stored
 * calendar, the upcoming filter and the final title or greeting. The stored calendar is shared
 * state: set_from replaces it and all reads it, so the tests that fill it empty it again at the
 * end. The filter and wording tests use lists and festivals of their own, and pass the day or day
 * count in, so no result depends on the clock.
 */
#include "swaylet_core/festivals.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

namespace festivals = swaylet_core::festivals;
namespace json = swaylet_core::json;
using festivals::Festival;
using swaylet_core::i18n::Language;

// A parse failure is recorded without stopping the test, and the caller then gets a default value.
// Rows meant to be refused must therefore still be well-formed JSON, or the row fails here instead
// of testing the entry rules.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// A valid entry with `extra` members added (a later repeat of a key would
// make the entry unreadable, so tests replace keys through `id` and `date`).
std::string entry(std::string_view id, std::string_view date, std::string_view extra = "") {
  // The id and date go in unescaped, so a quote or backslash in them would break the JSON.
  std::string out = "{\"id\": \"" + std::string(id) + "\", \"name\": \"Diwali\", \"date\": \"" +
                    std::string(date) + "\"";
  // `extra` holds complete members, such as "note": "x", without a leading comma; the comma is
  // added here.
  if (!extra.empty()) {
    out += ", " + std::string(extra);
  }
  return out + "}";
}

// Reduces festivals to their ids, so one comparison covers both which festivals are present and
// their order.
std::vector<std::string> ids(const std::vector<Festival>& list) {
  std::vector<std::string> out;
  for (const Festival& f : list) {
    out.push_back(f.id);
  }
  return out;
}

// Most limits are tested from both sides: an id of 48 characters passes and 49 fails, a name of 40
// passes and 41 fails, texts of 140 pass and 141 fail. The test looks just at whether an entry is
// taken; field values are checked further down.
TEST(FestivalEntries, ReadByTheRulesOfTheCalendar) {
  const std::string name40(40, 'n');
  const std::string name41(41, 'n');
  // Builds a list of 61 country codes. The code itself is one that other rows accept, and the
  // separator goes before each item except the first to keep the JSON valid.
  std::string sixty_one = "\"countries\": [";
  for (int i = 0; i < 61; ++i) {
    sixty_one += std::string(i ? ", " : "") + "\"IN\"";
  }
  sixty_one += "]";
  // The keys run from l0 to l20, so they are distinct and the row cannot fail because of a
  // repeated key. The empty objects carry no text that could break a length rule.
  std::string twenty_one = "\"translations\": {";
  for (int i = 0; i < 21; ++i) {
    twenty_one += std::string(i ? ", " : "") + "\"l" + std::to_string(i) + "\": {}";
  }
  twenty_one += "}";
  // `text` is a whole JSON value rather than a fragment, which lets the last rows try values that
  // are not objects.
  struct Case {
    std::string text;
    bool taken;
  };
  // Placeholders are strict in greetings: {name} must match exactly, so { name}, {Name} and an
  // unclosed brace refuse the entry, while a lone closing brace passes. A note may contain
  // {festival}, so that check does not reach it. An unknown key is ignored, but null for a known
  // text is refused. 2025-02-29 fails because 2025 is not a leap year. One bad translation refuses
  // the whole entry, though a blank translated name is allowed.
  const Case cases[] = {
      {entry("diwali-2025", "2025-10-20"), true},
      {entry("a1-b-2", "2025-10-20"), true},
      {entry("Diwali", "2025-10-20"), false},
      {entry("-diwali", "2025-10-20"), false},
      {entry("diwali-", "2025-10-20"), false},
      {entry(std::string(48, 'd'), "2025-10-20"), true},
      {entry(std::string(49, 'd'), "2025-10-20"), false},
      {R"({"id": "d", "name": "   ", "date": "2025-10-20"})", false},
      {R"({"id": "d", "name": ")" + name40 + R"(", "date": "2025-10-20"})", true},
      {R"({"id": "d", "name": ")" + name41 + R"(", "date": "2025-10-20"})", false},
      {R"({"name": "Diwali", "date": "2025-10-20"})", false},
      {R"({"id": "d", "date": "2025-10-20"})", false},
      {R"({"id": "d", "name": "Diwali"})", false},
      {entry("d", "2025-02-29"), false},
      {entry("d", "2025-10-20", R"("emoji": "🪔🪔🪔🪔🪔🪔🪔🪔")"), true},
      {entry("d", "2025-10-20", R"("emoji": "🪔🪔🪔🪔🪔🪔🪔🪔🪔")"), false},
      {entry("d", "2025-10-20", R"("countries": ["IN", "MY"])"), true},
      {entry("d", "2025-10-20", R"("countries": [])"), true},
      {entry("d", "2025-10-20", R"("countries": ["in"])"), false},
      {entry("d", "2025-10-20", R"("countries": ["IND"])"), false},
      {entry("d", "2025-10-20", sixty_one), false},
      {entry("d", "2025-10-20", R"("countries": "IN")"), false},
      {entry("d", "2025-10-20", R"("greeting": "Happy Diwali, {name}!")"), true},
      {entry("d", "2025-10-20", R"("greeting": "{name}{name} and {name}")"), true},
      {entry("d", "2025-10-20", R"("greeting": "Happy Diwali}")"), true},
      {entry("d", "2025-10-20", R"("greeting": "Happy {festival}!")"), false},
      {entry("d", "2025-10-20", R"("greeting": "Happy { name}!")"), false},
      {entry("d", "2025-10-20", R"("greeting": "Happy {Name}!")"), false},
      {entry("d", "2025-10-20", R"("greeting": "Happy {name")"), false},
      {entry("d", "2025-10-20", R"("wish": null)"), false},
      {entry("d", "2025-10-20", R"("wish": ")" + std::string(140, 'w') + "\""), true},
      {entry("d", "2025-10-20", R"("note": ")" + std::string(141, 'w') + "\""), false},
      {entry("d", "2025-10-20", R"("note": "{festival} is near")"), true},
      {entry("d", "2025-10-20", R"("translations": {"ta": {"name": ""}})"), true},
      {entry("d", "2025-10-20", R"("translations": {"ta": {"greeting": "{x}"}})"), false},
      {entry("d", "2025-10-20", R"("translations": {"ta": {"name": ")" + name41 + R"("}})"), false},
      {entry("d", "2025-10-20", R"("translations": {"ta": "x"})"), false},
      {entry("d", "2025-10-20", R"("translations": {"ta": null})"), false},
      {entry("d", "2025-10-20", R"("translations": [])"), false},
      {entry("d", "2025-10-20", twenty_one), false},
      {entry("d", "2025-10-20", R"("colour": [1, 2])"), true},
      {entry("d", "2025-10-20", R"("id": "e")"), false},  // a repeated key
      {R"("diwali")", false},
      {"null", false},
      {"7", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Festival::from_value(parsed(c.text)).has_value(), c.taken) << c.text;
  }
}

TEST(FestivalEntries, MissingKeysTakeTheirDefaults) {
  const auto f = Festival::from_value(parsed(entry("diwali", "2025-10-20")));
  // Stops the test here, because the lines below dereference the result.
  ASSERT_TRUE(f);
  EXPECT_EQ(f->emoji, "");
  EXPECT_TRUE(f->countries.empty());
  EXPECT_EQ(f->greeting, "");
  EXPECT_EQ(f->wish, "");
  EXPECT_EQ(f->note, "");
  EXPECT_TRUE(f->translations.empty());
  // Days since 1970-01-01: 2025-01-01 is day 20089, and 20 October comes 292 days later, giving
  // 20381.
  EXPECT_EQ(f->day(), 20381);
}

// Covers three rules that interact: invalid entries are skipped, the first valid entry of an id
// wins, and the result is sorted by date.
TEST(FestivalCalendar, KeepsTheFirstValidOfEachIdInDateOrder) {
  json::Array list;
  for (const std::string& text : {
           entry("pongal", "2026-01-14", R"("greeting": "{bad}")"),  // invalid first: no block
           entry("pongal", "2026-01-15"),
           entry("onam", "2025-09-05"),
           entry("onam", "2024-09-05"),  // a later repeat loses even with an earlier date
           entry("same-a", "2025-10-20"),
           entry("same-b", "2025-10-20"),
           entry("same-c", "2025-10-20"),
       }) {
    list.push_back(parsed(text));
  }
  // A plain string among the objects must be skipped without spoiling the rest of the list.
  list.emplace_back("not an entry");
  festivals::set_from(list);
  const auto all = festivals::all();
  // The three festivals on 2025-10-20 keep their input order, so the sort has to be stable or
  // break ties by position.
  EXPECT_EQ(ids(all), (std::vector<std::string>{"onam", "same-a", "same-b", "same-c", "pongal"}));
  EXPECT_EQ(all[0].date, "2025-09-05");
  // This date belongs to the second pongal entry. The first was refused for its {bad} placeholder
  // and must not reserve the id.
  EXPECT_EQ(all[4].date, "2026-01-15");

  // A limit of 0 leaves just the festivals of the given day: onam is already past and pongal is
  // still ahead.
  const auto coming = festivals::upcoming(all, "", *festivals::day_of("2025-10-20"), 0);
  ASSERT_EQ(coming.size(), 3u);
  EXPECT_EQ(coming[0].festival.id, "same-a");
  EXPECT_EQ(coming[2].festival.id, "same-c");

  // The calendar outlives the test, so it is emptied for whichever test runs next in the same
  // process.
  festivals::set_from({});
  EXPECT_TRUE(festivals::all().empty());
}

// Feeds 350 consecutive days, one festival each, and expects the calendar to stop at 300.
TEST(FestivalCalendar, HoldsTheThreeHundredEarliest) {
  json::Array list;
  // Later dates first, so the cut must follow the sort.
  for (int i = 349; i >= 0; --i) {
    // day_of gives a day number, so adding i moves by calendar days across month ends. With i =
    // 349 the date is 2025-12-16.
    const std::int64_t day = *festivals::day_of("2025-01-01") + i;
    const auto date = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
    // Zero padding matters, because the entry needs the form 2025-01-09 and not 2025-1-9.
    const std::string text =
        fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    list.push_back(parsed(entry("f" + std::to_string(i), text)));
  }
  festivals::set_from(list);
  const auto all = festivals::all();
  ASSERT_EQ(all.size(), 300u);
  EXPECT_EQ(all.front().id, "f0");
  // f299 falls on 2025-10-27. The entries f300 to f349 came first in the input yet are the ones
  // dropped, so cutting before sorting would fail here.
  EXPECT_EQ(all.back().id, "f299");
  festivals::set_from({});
}

TEST(FestivalCalendar, UpcomingByDayCountAndCountry) {
  const std::int64_t today = *festivals::day_of("2025-10-20");
  std::vector<Festival> list;
  // The third element is raw JSON for the countries list. An empty list means the festival is not
  // tied to a country.
  for (const auto& [id, date, countries] :
       std::initializer_list<std::tuple<const char*, const char*, const char*>>{
           {"yesterday", "2025-10-19", "[]"},
           {"today", "2025-10-20", "[]"},
           {"in-seven", "2025-10-27", R"(["IN", "MY"])"},
           {"in-eight", "2025-10-28", R"(["MY"])"},
           {"lower", "2025-10-21", R"(["SG"])"},
       }) {
    auto f =
        Festival::from_value(parsed(entry(id, date, std::string("\"countries\": ") + countries)));
    ASSERT_TRUE(f) << id;
    list.push_back(*f);
  }
  // A festival whose date does not read (never one of the calendar's) is
  // dropped rather than counted from the smallest day number.
  Festival unread;
  // Filled in by hand, since from_value would refuse such a date.
  unread.id = "unread";
  unread.date = "soon";
  list.push_back(unread);

  // Without a limit there is no upper bound on the days ahead. The expected pairs hold the id and
  // the day count.
  struct Case {
    const char* country;
    std::optional<std::uint32_t> limit;
    std::vector<std::pair<std::string, std::int64_t>> expected;
  };
  // The limit is inclusive: with 7, in-seven stays and in-eight goes. A festival without countries
  // passes for each country tried, and codes match by exact case, so "my" finds just that one. The
  // result keeps the order of the input: "lower" is one day away but stays last, as upcoming
  // filters and does not sort.
  const Case cases[] = {
      {"", std::nullopt, {{"today", 0}, {"in-seven", 7}, {"in-eight", 8}, {"lower", 1}}},
      {"", 7, {{"today", 0}, {"in-seven", 7}, {"lower", 1}}},
      {"", 0, {{"today", 0}}},
      {"IN", std::nullopt, {{"today", 0}, {"in-seven", 7}}},
      {"MY", 8, {{"today", 0}, {"in-seven", 7}, {"in-eight", 8}}},
      {"my", std::nullopt, {{"today", 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& u : festivals::upcoming(list, c.country, today, c.limit)) {
      got.emplace_back(u.festival.id, u.days);
    }
    // 999 appears just in the failure message, where it stands for a row without a limit.
    EXPECT_EQ(got, c.expected) << c.country << " " << c.limit.value_or(999);
  }
}

// The translated name is used if something remains after trimming; otherwise the festival's own
// name is used, trimmed as well. Hindi has a blank name here and Malay has no translation, and
// both end at "Diwali".
TEST(FestivalCalendar, TitleFromTheTranslationTrimmed) {
  const auto g = Festival::from_value(parsed(
      R"({"id": "d", "name": " Diwali ", "date": "2025-10-20",
          "translations": {"ta": {"name": "  தீபாவளி "}, "hi": {"name": " "}}})"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->title(Language::ta), "தீபாவளி");
  EXPECT_EQ(g->title(Language::hi), "Diwali");
  EXPECT_EQ(g->title(Language::ms), "Diwali");
  EXPECT_EQ(g->title(Language::en), "Diwali");
}

TEST(FestivalWords, TheDayItself) {
  const Festival diwali = *Festival::from_value(
      parsed(R"({"id": "d", "name": "Diwali", "date": "2025-10-20", "emoji": " 🪔 ",
                 "greeting": "Happy Diwali, {name}!", "wish": " May your home glow. "})"));
  const Festival plain = *Festival::from_value(parsed(entry("p", "2025-10-20")));
  // Sets the field directly on a copy, which skips the checks of from_value and keeps `plain`
  // unchanged for the other rows.
  auto with_greeting = [&](std::string greeting) {
    Festival f = plain;
    f.greeting = std::move(greeting);
    return f;
  };
  struct Case {
    const char* what;
    Festival festival;
    std::int64_t days;
    const char* name;
    festivals::Words words;
  };
  // Without a name, "Happy Diwali, {name}!" loses the comma and space before the placeholder and
  // becomes "Happy Diwali!". When the placeholder comes first there is nothing before it to
  // remove, so the comma after it stays. The emoji is trimmed and joined with one space. A
  // festival without its own wish gets the standard one.
  const Case cases[] = {
      {"name fills the placeholder",
       diwali,
       0,
       "Asha",
       {"Happy Diwali, Asha! 🪔", "May your home glow."}},
      {"no name drops comma, space and placeholder",
       diwali,
       0,
       "",
       {"Happy Diwali! 🪔", "May your home glow."}},
      {"a negative count is the day itself",
       diwali,
       -3,
       "",
       {"Happy Diwali! 🪔", "May your home glow."}},
      {"placeholder first keeps its comma",
       with_greeting("{name}, happy Diwali!"),
       0,
       "",
       {", happy Diwali!", "Wishing you joy, light and good times today."}},
      {"placeholder between words leaves one space",
       with_greeting("Hello {name} and family"),
       0,
       "",
       {"Hello and family", "Wishing you joy, light and good times today."}},
      {"a greeting without placeholder stays",
       with_greeting("Shubh Deepavali"),
       0,
       "Asha",
       {"Shubh Deepavali", "Wishing you joy, light and good times today."}},
      {"no greeting, a name",
       plain,
       0,
       "Asha",
       {"Happy Diwali, Asha!", "Wishing you joy, light and good times today."}},
      {"no greeting, no name",
       plain,
       0,
       "",
       {"Happy Diwali!", "Wishing you joy, light and good times today."}},
      {"a blank greeting counts as none",
       with_greeting("   "),
       0,
       "",
       {"Happy Diwali!", "Wishing you joy, light and good times today."}},
  };
  for (const Case& c : cases) {
    // The pick of 3 leaves no trace in the expected words: on the day itself the note is the
    // festival's own wish or the one standard wish.
    EXPECT_EQ(festivals::words(c.festival, c.days, Language::en, c.name, 3), c.words) << c.what;
  }
}

// Before the day, the line counts down and the note is the festival's own or one of the standard
// ones chosen by `pick`. The name is passed in but does not appear in the words.
TEST(FestivalWords, TheDaysBefore) {
  const Festival plain = *Festival::from_value(parsed(entry("p", "2025-10-20")));
  Festival noted = plain;
  noted.note = " Lamps ready? ";
  // An emoji of nothing but white space must add neither itself nor a trailing space to the line.
  noted.emoji = " \t ";
  struct Case {
    Festival festival;
    std::int64_t days;
    std::uint32_t pick;
    festivals::Words words;
  };
  // One day and seven days have wordings of their own; the other counts are written as numbers.
  // The expected notes fit pick modulo 4: 5 gives the second, 6 the third, 7 the fourth, and
  // 4294967295 also leaves 3, so the largest pick must still land inside the list.
  const Case cases[] = {
      {plain, 1, 0, {"Tomorrow is Diwali!", "Get ready to celebrate!"}},
      {plain, 7, 5, {"One week to Diwali!", "Time to start planning!"}},
      {plain, 2, 6, {"2 days to Diwali", "The countdown is on!"}},
      {plain, 8, 7, {"8 days to Diwali", "Something lovely to look forward to."}},
      {plain, 14, 4294967295u, {"14 days to Diwali", "Something lovely to look forward to."}},
      {noted, 14, 0, {"14 days to Diwali", "Lamps ready?"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(festivals::words(c.festival, c.days, Language::en, "Asha", c.pick), c.words)
        << c.days << " " << c.pick;
  }
}

TEST(FestivalWords, TranslationsWinWhenNotBlank) {
  // Each field falls back separately: Tamil has a usable wish but a blank name and greeting, while
  // Hindi has a name, greeting and note but no wish.
  const Festival f = *Festival::from_value(parsed(
      R"({"id": "d", "name": "Diwali", "date": "2025-10-20", "greeting": "Happy Diwali, {name}!",
          "wish": "Own wish", "note": "Own note",
          "translations": {"ta": {"name": "", "greeting": "  ", "wish": "தமிழ் வாழ்த்து"},
                           "hi": {"name": "दीवाली", "greeting": "{name}, शुभ दीपावली!",
                                  "note": "तैयार?"}}})"));
  // The blank Tamil greeting gives way to the festival's own greeting, not to the standard one.
  EXPECT_EQ(festivals::words(f, 0, Language::ta, "Asha", 0),
            (festivals::Words{"Happy Diwali, Asha!", "தமிழ் வாழ்த்து"}));
  EXPECT_EQ(festivals::words(f, 0, Language::hi, "", 0),
            (festivals::Words{", शुभ दीपावली!", "Own wish"}));
  EXPECT_EQ(festivals::words(f, 3, Language::hi, "", 0).note, "तैयार?");
  // Looks just for the translated name, so rewording the Hindi countdown does not break the test.
  EXPECT_NE(festivals::words(f, 3, Language::hi, "", 0).line.find("दीवाली"), std::string::npos);
  EXPECT_EQ(festivals::words(f, 3, Language::ta, "", 0).note, "Own note");
}

}  // namespace

/*
 * Checks the path of new settings into a Buddy. `check_settings` either refuses them with one
 * error code or returns a tidied copy, and `install` puts settings in place while keeping the
 * marks that still apply. The `check` helper fixes the day, the known habit ids and the one
 * accepted charm, so the results do not depend on the clock or on a catalogue. Some cases break
 * two rules at once to pin down which check comes first.
 */
#include "swaylet_core/buddy_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace buddy = swaylet_core::buddy;
using buddy::BuddySettings;
using buddy::OwnReminder;
using buddy::ReminderDays;
using buddy::SettingsError;

// Days are counted from 1970-01-01: 19723 * 86400 is 1704067200, the Unix time of that midnight.
constexpr std::int64_t kToday = 19723;  // 2024-01-01

// "water" is listed on purpose: when a test sees it dropped from the health map, an unknown id
// cannot be the reason.
const std::vector<std::string> kHabitIds = {"tea", "walk", "water"};

// Takes the settings by value, so a test can change its own copy and check it again.
std::expected<BuddySettings, SettingsError> check(BuddySettings s) {
  return buddy::check_settings(std::move(s), kToday, kHabitIds,
                               [](std::string_view charm) { return charm == "cat"; });
}

// Fields not given keep their defaults, so two calls with the same text give equal reminders.
OwnReminder daily(std::string text = "Tea") {
  return OwnReminder{.at = "09:00", .text = std::move(text)};
}

BuddySettings with_own(std::vector<OwnReminder> own) {
  BuddySettings s;
  s.own = std::move(own);
  return s;
}

// The texts are spelled out, so renaming a code fails here even when the enumerator stays the
// same.
TEST(BuddySettings, Codes) {
  EXPECT_EQ(buddy::code(SettingsError::bad_interval), "bad_interval");
  EXPECT_EQ(buddy::code(SettingsError::bad_time), "bad_time");
  EXPECT_EQ(buddy::code(SettingsError::bad_hours), "bad_hours");
  EXPECT_EQ(buddy::code(SettingsError::too_many), "too_many");
  EXPECT_EQ(buddy::code(SettingsError::no_text), "no_text");
  EXPECT_EQ(buddy::code(SettingsError::too_long), "too_long");
  EXPECT_EQ(buddy::code(SettingsError::no_days), "no_days");
  EXPECT_EQ(buddy::code(SettingsError::bad_until), "bad_until");
  EXPECT_EQ(buddy::code(SettingsError::bad_date), "bad_date");
}

TEST(BuddySettings, RefusalsOfOneReminder) {
  struct Case {
    const char* name;
    OwnReminder reminder;
    SettingsError error;
  };
  // Each reminder breaks one rule and is otherwise valid; "repeat 45", for one, has a good until.
  // Day 9 is no weekday, so it is dropped and leaves no chosen days. A missing until is bad_time
  // because it does not read as a time, while one that reads but is not after the start is
  // bad_until.
  const Case cases[] = {
      {"one-digit hour", {.at = "9:30", .text = "T"}, SettingsError::bad_time},
      {"seconds", {.at = "09:30:00", .text = "T"}, SettingsError::bad_time},
      {"text of spaces", {.at = "09:30", .text = " \t "}, SettingsError::no_text},
      {"text of 81", {.at = "09:30", .text = std::string(81, 'x')}, SettingsError::too_long},
      {"no chosen days",
       {.at = "09:30", .text = "T", .days = ReminderDays::choose},
       SettingsError::no_days},
      {"only day 9",
       {.at = "09:30", .text = "T", .days = ReminderDays::choose, .weekdays = {9}},
       SettingsError::no_days},
      {"once without a date",
       {.at = "09:30", .text = "T", .days = ReminderDays::once},
       SettingsError::bad_date},
      {"once on 30 February",
       {.at = "09:30", .text = "T", .days = ReminderDays::once, .date = "2024-02-30"},
       SettingsError::bad_date},
      {"early 7", {.at = "09:30", .text = "T", .early = 7}, SettingsError::bad_interval},
      {"repeat 45",
       {.at = "09:30", .text = "T", .repeat = 45, .until = "12:00"},
       SettingsError::bad_interval},
      {"repeat without until", {.at = "09:30", .text = "T", .repeat = 60}, SettingsError::bad_time},
      {"until equal to at",
       {.at = "09:30", .text = "T", .repeat = 60, .until = "09:30"},
       SettingsError::bad_until},
      {"until before at",
       {.at = "09:30", .text = "T", .repeat = 60, .until = "08:00"},
       SettingsError::bad_until},
  };
  for (const Case& c : cases) {
    const auto r = check(with_own({c.reminder}));
    // Must be fatal, because reading the error of a result that holds a value is undefined.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST(BuddySettings, RemindersAreTidied) {
  struct Case {
    const char* name;
    OwnReminder given;
    OwnReminder stored;
  };
  // Trimming comes before the length check: the first text has 82 characters and passes with 80.
  // Weekdays {6, 0, 9, 0} lose the 9 and the second 0 and come out as {0, 6}. Fields that the
  // chosen kind of day or repeat does not use are cleared; as `install` pairs reminders by
  // equality, leftovers in them would make like reminders differ.
  const Case cases[] = {
      {"text of 80 and spaces",
       {.at = " 09:30 ", .text = " " + std::string(80, 'x') + " "},
       {.at = "09:30", .text = std::string(80, 'x')}},
      {"chosen days sorted",
       {.at = "09:30", .text = "T", .days = ReminderDays::choose, .weekdays = {6, 0, 9, 0}},
       {.at = "09:30", .text = "T", .days = ReminderDays::choose, .weekdays = {0, 6}}},
      {"daily keeps no days",
       {.at = "09:30", .text = "T", .weekdays = {1, 2}, .date = "2024-01-02"},
       {.at = "09:30", .text = "T"}},
      {"weekdays keep no date",
       {.at = "09:30", .text = "T", .days = ReminderDays::weekdays, .date = "2024-01-02"},
       {.at = "09:30", .text = "T", .days = ReminderDays::weekdays}},
      {"once date trimmed",
       {.at = "09:30", .text = "T", .days = ReminderDays::once, .date = " 2024-01-02 "},
       {.at = "09:30", .text = "T", .days = ReminderDays::once, .date = "2024-01-02"}},
      {"no repeat keeps no until",
       {.at = "09:30", .text = "T", .until = "12:00"},
       {.at = "09:30", .text = "T"}},
      {"until rewritten",
       {.at = "09:30", .text = "T", .early = 60, .repeat = 240, .until = " 18:00"},
       {.at = "09:30", .text = "T", .early = 60, .repeat = 240, .until = "18:00"}},
  };
  for (const Case& c : cases) {
    const auto r = check(with_own({c.given}));
    // The error is read only when the assertion fails, so never from a result that holds a value.
    ASSERT_TRUE(r) << c.name << ": " << buddy::code(r.error());
    EXPECT_EQ(r->own, std::vector<OwnReminder>{c.stored}) << c.name;
  }
  // Characters, not bytes: 80 two-byte letters pass, 81 do not.
  std::string eighty;
  for (int i = 0; i < 80; ++i) {
    eighty += "é";
  }
  EXPECT_TRUE(check(with_own({{.at = "09:30", .text = eighty}})));
  EXPECT_EQ(check(with_own({{.at = "09:30", .text = eighty + "é"}})).error(),
            SettingsError::too_long);
}

TEST(BuddySettings, TenCurrentRemindersAtMost) {
  // Ten equal reminders are allowed; duplicates are neither merged nor refused.
  std::vector<OwnReminder> own(10, daily());
  // Dated the day before kToday, so it is not counted towards the ten, yet it stays in the checked
  // list.
  own.push_back({.at = "09:00", .text = "Old", .days = ReminderDays::once, .date = "2023-12-31"});
  const auto ten = check(with_own(own));
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->own.size(), 11u);
  // A reminder dated today still counts, which makes eleven.
  own.push_back({.at = "09:00", .text = "Now", .days = ReminderDays::once, .date = "2024-01-01"});
  EXPECT_EQ(check(with_own(own)).error(), SettingsError::too_many);
}

TEST(BuddySettings, TheRestOfTheSettings) {
  BuddySettings s;
  s.charm = "dog";
  // An overlong name is trimmed and cut to 20 characters, unlike a reminder's text, which is
  // refused.
  s.name = "  " + std::string(25, 'n') + " ";
  s.size = "huge";
  s.start = " 08:00";
  // "gone" is dropped as an unknown id, "water" although kHabitIds has it.
  s.health = {{"tea", {true, 30}}, {"water", {true, 30}}, {"gone", {true, 30}}};
  const auto r = check(s);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->charm);
  EXPECT_EQ(r->name, std::string(20, 'n'));
  EXPECT_EQ(r->size, "medium");
  EXPECT_EQ(r->start, "08:00");
  EXPECT_EQ(r->health, (std::map<std::string, buddy::Every>{{"tea", {true, 30}}}));

  s.charm = "cat";
  s.size = "small";
  // `s` still holds its untidied name and health map here, as `check` worked on a copy.
  EXPECT_EQ(check(s)->charm, "cat");
  EXPECT_EQ(check(s)->size, "small");
}

TEST(BuddySettings, HabitAndHourRefusals) {
  struct Case {
    const char* name;
    BuddySettings settings;
    SettingsError error;
  };
  // Starts from default settings, so the change passed in is the sole difference from a valid set.
  const auto with = [](auto change) {
    BuddySettings s;
    change(s);
    return s;
  };
  std::map<std::string, buddy::Every> many;
  for (int i = 0; i < 31; ++i) {
    // All are off and have an allowed interval, so nothing but their number can be refused. Habits
    // that are off count as well.
    many["h" + std::to_string(i)] = {false, 30};
  }
  std::vector<std::string> many_ids;
  for (const auto& [id, every] : many) {
    many_ids.push_back(id);
  }
  // Intervals are checked even for habits that are off. In the pairs, the expected error shows the
  // order: a stretch of 10 with an end of "x" gives bad_interval, so intervals are looked at
  // before hours. Likewise the blank text of the first reminder wins over the unreadable time of
  // the second.
  const Case cases[] = {
      {"water 25 while off", with([](BuddySettings& s) {
         s.water = {false, 25};
       }),
       SettingsError::bad_interval},
      {"eyes 0", with([](BuddySettings& s) {
         s.eyes = {true, 0};
       }),
       SettingsError::bad_interval},
      {"hours backwards", with([](BuddySettings& s) {
         s.start = "18:00";
         s.end = "09:00";
       }),
       SettingsError::bad_hours},
      {"hours empty", with([](BuddySettings& s) { s.end = s.start; }), SettingsError::bad_hours},
      {"start that does not read", with([](BuddySettings& s) { s.start = "9"; }),
       SettingsError::bad_time},
      {"habit interval while off", with([](BuddySettings& s) {
         s.health = {{"tea", {false, 50}}};
       }),
       SettingsError::bad_interval},
      // The checks in their order: intervals before hours before reminders.
      {"interval and hours", with([](BuddySettings& s) {
         s.stretch = {true, 10};
         s.end = "x";
       }),
       SettingsError::bad_interval},
      {"hours and reminder", with([](BuddySettings& s) {
         s.end = "x";
         s.own = {{.at = "x", .text = "T"}};
       }),
       SettingsError::bad_time},
      {"first reminder first", with([](BuddySettings& s) {
         s.own = {{.at = "09:00", .text = " "}, {.at = "x", .text = "T"}};
       }),
       SettingsError::no_text},
      {"reminder before habit", with([](BuddySettings& s) {
         s.own = {{.at = "09:00", .text = "T", .early = 1}};
         s.health = {{"tea", {false, 50}}};
       }),
       SettingsError::bad_interval},
  };
  for (const Case& c : cases) {
    const auto r = check(c.settings);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << buddy::code(r.error());
  }

  BuddySettings s;
  s.health = many;
  // Calls `check_settings` directly with the matching ids. Through `check` these habits would be
  // unknown and dropped before the count.
  const auto over =
      buddy::check_settings(s, kToday, many_ids, [](std::string_view) { return true; });
  EXPECT_EQ(over.error(), SettingsError::too_many);
  s.health.erase("h0");
  s.health["water"] = {true, 25};  // dropped before the count and the intervals
  // Makes "water" a known id, so the 30 habits left plus water would be one too many, and its 25 a
  // bad interval, if it were not dropped first.
  many_ids.push_back("water");
  EXPECT_TRUE(buddy::check_settings(s, kToday, many_ids, [](std::string_view) { return true; }));
}

TEST(BuddySettings, InstallKeepsTheMarksOfUnchangedReminders) {
  buddy::Buddy b;
  b.settings.own = {daily("Tea"), daily("Walk")};
  b.settings.health = {{"tea", {true, 30}}, {"gone", {true, 30}}};
  // Own reminders are marked by list position, so Walk, moving from place 1 to place 0, must take
  // its marks from "own1" to "own0".
  b.last = {{"own0", 1}, {"own1", 2}, {"water", 3}, {"health-gone", 4}, {"health-tea", 5}};
  b.snoozed = {{"own1", 6}};
  b.log.done = 7;
  b.paused_until = 8;

  BuddySettings next;
  next.on = true;
  next.own = {daily("Walk"), daily("Read")};
  next.health = {{"tea", {false, 30}}};
  buddy::install(b, next, 100);

  // Tea's mark 1 goes with Tea. Walk brings its 2 to "own0", and Read, being new, counts as
  // visited at 100. "health-gone" goes with its habit, while "health-tea" stays though tea is now
  // off.
  EXPECT_EQ(b.settings, next);
  EXPECT_EQ(b.last, (std::map<std::string, std::int64_t>{
                        {"health-tea", 5}, {"own0", 2}, {"own1", 100}, {"water", 3}}));
  EXPECT_EQ(b.snoozed, (std::map<std::string, std::int64_t>{{"own0", 6}}));
  EXPECT_EQ(b.log.done, 7u);
  EXPECT_EQ(b.paused_until, 8);
}

}  // namespace

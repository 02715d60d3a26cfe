/*
 * Checks the reading and writing of the buddy record, which holds settings, reminders and running
 * counts. It is reached by three ways: read_buddy for the part inside the state file,
 * read_settings and OwnReminder::from_value for single arguments. The state file takes records as
 * objects only, while the two argument readers also accept arrays with values by position. The
 * writer omits some members at their defaults, so its output is compared as text and also read
 * back.
 */
#include "swaylet_core/buddy_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "swaylet_core/app_state.hpp"

namespace {

namespace buddy = swaylet_core::buddy;
namespace json = swaylet_core::json;
using buddy::Buddy;
using buddy::OwnReminder;

// A helper that returns a value cannot use ASSERT, which returns nothing. A bad text is therefore
// reported by EXPECT, and the caller goes on with a default value.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Reads the record by itself, without the state file around it.
std::expected<Buddy, json::Error> read(std::string_view text) {
  return buddy::read_buddy(parsed(text));
}

TEST(BuddyFile, MissingKeysTakeTheirDefaults) {
  struct Case {
    const char* name;
    const char* text;
    Buddy expected;
  };
  Buddy on;
  on.settings.on = true;
  Buddy reminder;
  reminder.settings.own = {{.at = "09:00", .text = "Tea"}};
  Buddy log;
  log.log.water = 3;
  Buddy charm;
  charm.settings.charm = "cat";
  const Case cases[] = {
      {"empty", "{}", Buddy{}},
      {"only on", R"({"on": true})", on},
      {"reminder without on", R"({"own": [{"at": "09:00", "text": "Tea"}]})", reminder},
      {"log with one count", R"({"log": {"water": 3}})", log},
      {"charm null", R"({"charm": null})", Buddy{}},
      {"charm", R"({"charm": "cat"})", charm},
      {"unknown keys at every level",
       R"({"mood": 1, "own": [{"at": "09:00", "text": "Tea", "colour": "red"}],
           "water": {"on": true, "every": 60, "x": []}, "log": {"water": 3, "y": null}})",
       [&] {
         // The water record repeats its default values, so this state differs from the plain
         // reminder in log.water alone; the unknown keys leave no trace.
         Buddy b = reminder;
         b.log.water = 3;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const auto b = read(c.text);
    ASSERT_TRUE(b) << c.name << ": " << b.error().to_string();
    EXPECT_EQ(*b, c.expected) << c.name;
  }
  // The cases above compare against Buddy{} and would still pass if a default changed. These lines
  // pin the values themselves, since a file that lacks a key takes its meaning from them.
  const Buddy defaults;
  EXPECT_EQ(defaults.settings.water, (buddy::Every{true, 60}));
  EXPECT_EQ(defaults.settings.stretch, (buddy::Every{false, 45}));
  EXPECT_EQ(defaults.settings.eyes, (buddy::Every{false, 20}));
  EXPECT_EQ(defaults.settings.size, "medium");
  EXPECT_EQ(defaults.settings.start, "09:00");
  EXPECT_EQ(defaults.settings.end, "18:00");
  EXPECT_TRUE(defaults.settings.weekdays_only);
}

TEST(BuddyFile, EveryFieldIsRead) {
  // The values differ from the defaults, so a key the reader missed would show. Weekday 9 is
  // accepted: the reader checks that the number fits in a u8, not that it names a day. The keys of
  // "eyes" come in reverse, because order does not matter in an object.
  const auto b = read(R"({
    "on": true, "charm": "cat", "name": "Sam", "size": "large",
    "water": {"on": false, "every": 30}, "stretch": {"on": true, "every": 90},
    "eyes": {"every": 15, "on": true},
    "own": [{"on": false, "at": "07:30", "text": "Walk", "days": "choose", "weekdays": [0, 9],
             "date": "2024-01-01", "early": 5, "repeat": 30, "until": "08:30", "kind": "event"}],
    "health": {"tea": {"on": true, "every": 45}},
    "start": "08:00", "end": "17:00", "weekdaysOnly": false,
    "last": {"water": 5}, "snoozed": {"own0": -7}, "pausedUntil": 99,
    "pauseEnds": 1700000000, "unanswered": {"own0": 19723}, "welcomed": true,
    "log": {"day": 1, "water": 2, "done": 3, "streak": 4, "streakDay": -5}})");
  ASSERT_TRUE(b) << b.error().to_string();
  Buddy expected;
  expected.settings = {.on = true,
                       .charm = "cat",
                       .name = "Sam",
                       .size = "large",
                       .water = {false, 30},
                       .stretch = {true, 90},
                       .eyes = {true, 15},
                       .own = {{false,
                                "07:30",
                                "Walk",
                                buddy::ReminderDays::choose,
                                {0, 9},
                                "2024-01-01",
                                5,
                                30,
                                "08:30",
                                buddy::ReminderKind::event}},
                       .health = {{"tea", {true, 45}}},
                       .start = "08:00",
                       .end = "17:00",
                       .weekdays_only = false};
  expected.last = {{"water", 5}};
  expected.snoozed = {{"own0", -7}};
  expected.paused_until = 99;
  expected.pause_ends = 1'700'000'000;
  expected.unanswered = {{"own0", 19723}};
  expected.welcomed = true;
  expected.log = {1, 2, 3, 4, -5};
  EXPECT_EQ(*b, expected);
}

// Goes through app_state::read to show that an error deep inside the buddy record refuses the
// whole state, and that its message arrives there.
TEST(BuddyFile, RefusalsFailTheWholeStateFile) {
  // Numbers are refused just outside their type: 4294967296 is one more than a u32 holds, and 256
  // one more than a u8. 60.0 is refused although it is whole, because a number written with a
  // fraction counts as floating point. [true, 45] is refused for "stretch" here, though
  // read_settings takes records in that form.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"buddy": null})", "invalid type: null, expected struct Buddy"},
      {R"({"buddy": {"own": [{"text": "Tea"}]}})", "missing field `at`"},
      {R"({"buddy": {"own": [{"at": "09:00"}]}})", "missing field `text`"},
      {R"({"buddy": {"water": {"on": false}}})", "missing field `every`"},
      {R"({"buddy": {"health": {"tea": {"every": 30}}}})", "missing field `on`"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "days": "monthly"}]}})",
       "unknown variant `monthly`, expected one of `daily`, `weekdays`, `weekends`, `choose`, "
       "`once`"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "kind": "meeting"}]}})",
       "unknown variant `meeting`, expected `task` or `event`"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "text": "U"}]}})",
       "duplicate field `text`"},
      {R"({"buddy": {"on": true, "on": false}})", "duplicate field `on`"},
      {R"({"buddy": {"log": {"day": 1, "day": 2}}})", "duplicate field `day`"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "early": -1}]}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "repeat": 4294967296}]}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"buddy": {"own": [{"at": "09:00", "text": "T", "weekdays": [256]}]}})",
       "invalid value: integer `256`, expected u8"},
      {R"({"buddy": {"water": {"on": true, "every": 60.0}}})",
       "invalid type: floating point `60.0`, expected u32"},
      {R"({"buddy": {"pausedUntil": 1.5}})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"buddy": {"last": null}})", "invalid type: null, expected a map"},
      {R"({"buddy": {"own": {}}})", "invalid type: map, expected a sequence"},
      {R"({"buddy": {"own": [["09:00", "T"]]}})",
       "invalid type: sequence, expected struct OwnReminder"},
      {R"({"buddy": {"stretch": [true, 45]}})", "invalid type: sequence, expected struct Every"},
      {R"({"buddy": {"log": 0}})", "invalid type: integer `0`, expected struct BuddyLog"},
      {R"({"buddy": {"welcomed": "yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"buddy": {"charm": 5}})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [text, message] : cases) {
    const auto s = swaylet_core::app_state::read(text);
    ASSERT_FALSE(s) << text;
    EXPECT_NE(s.error().message.find(message), std::string::npos)
        << text << " gave " << s.error().to_string();
  }
}

// Maps and records treat repeats differently. A second "own1" in a map replaces the first, whereas
// a repeated field of a record, such as "on", is an error.
TEST(BuddyFile, RepeatedMapKeysKeepTheLaterValue) {
  const auto b = read(R"({"last": {"own1": 5, "own1": 7}, "health": {"tea": {"on": true,
                         "every": 30}, "tea": {"on": false, "every": 45}}})");
  ASSERT_TRUE(b) << b.error().to_string();
  EXPECT_EQ(b->last, (std::map<std::string, std::int64_t>{{"own1", 7}}));
  EXPECT_EQ(b->settings.health.at("tea"), (buddy::Every{false, 45}));
}

TEST(BuddyFile, WriterOrderAndOmissions) {
  Buddy b;
  // The first reminder sets just its time and text, and is written with four keys: on, at, text
  // and days. The other six are left out at their defaults. The second sets them, so that they
  // appear, and fixes their order.
  b.settings.own = {{.at = "09:00", .text = "Tea"},
                    {.at = "10:00",
                     .text = "Standup",
                     .days = buddy::ReminderDays::choose,
                     .weekdays = {0, 2},
                     .date = "2024-01-01",
                     .early = 5,
                     .repeat = 30,
                     .until = "11:00",
                     .kind = buddy::ReminderKind::event}};
  // The map sorts its keys as text, so "own10" is written before "own2".
  b.last = {{"own2", 2}, {"own10", 10}, {"water", -3}};
  b.welcomed = true;
  EXPECT_EQ(json::write_pretty(buddy::to_json(b)), R"({
  "on": false,
  "charm": null,
  "name": "",
  "size": "medium",
  "water": {
    "on": true,
    "every": 60
  },
  "stretch": {
    "on": false,
    "every": 45
  },
  "eyes": {
    "on": false,
    "every": 20
  },
  "own": [
    {
      "on": true,
      "at": "09:00",
      "text": "Tea",
      "days": "daily"
    },
    {
      "on": true,
      "at": "10:00",
      "text": "Standup",
      "days": "choose",
      "weekdays": [
        0,
        2
      ],
      "date": "2024-01-01",
      "early": 5,
      "repeat": 30,
      "until": "11:00",
      "kind": "event"
    }
  ],
  "start": "09:00",
  "end": "18:00",
  "weekdaysOnly": true,
  "last": {
    "own10": 10,
    "own2": 2,
    "water": -3
  },
  "snoozed": {},
  "pausedUntil": 0,
  "welcomed": true,
  "log": {
    "day": 0,
    "water": 0,
    "done": 0,
    "streak": 0,
    "streakDay": 0
  }
})");
  // "health" and "unanswered" appear once they hold something.
  b.settings.health = {{"tea", {true, 30}}, {"nap", {false, 15}}};
  // "tea" was given first, but "nap" is written first, again in key order. The longer patterns
  // also fix the neighbours: "health" stands between "own" and "start", "unanswered" between
  // "pausedUntil" and "welcomed".
  b.unanswered = {{"own1", 19723}};
  const std::string text = json::write_compact(buddy::to_json(b));
  EXPECT_NE(text.find(R"("own":[)"), std::string::npos);
  EXPECT_NE(text.find(R"(],"health":{"nap":{"on":false,"every":15},"tea":{"on":true,"every":30}},)"
                      R"("start":)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("pausedUntil":0,"unanswered":{"own1":19723},"welcomed":true,)"),
            std::string::npos)
      << text;
  const auto back = buddy::read_buddy(buddy::to_json(b));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  // An hour's pause keeps its local minute for readers that know only that.
  b.paused_until = 28'000'060;
  // Both members describe the same moment in this example, one in minutes and one in seconds:
  // 28'000'060 × 60 = 1'680'003'600. While pause_ends is 0 its key is not written, as the pattern
  // above shows.
  b.pause_ends = 1'680'003'600;
  const std::string paused = json::write_compact(buddy::to_json(b));
  EXPECT_NE(paused.find(R"("pausedUntil":28000060,"pauseEnds":1680003600,"unanswered":)"),
            std::string::npos)
      << paused;
  // Comparing the result with a Buddy is true only when it holds an equal value, so a refusal
  // fails here without a separate check.
  EXPECT_EQ(buddy::read_buddy(buddy::to_json(b)), b);
}

TEST(BuddyFile, SettingsArgumentReadsObjectsAndArrays) {
  struct Case {
    const char* name;
    const char* text;
    buddy::BuddySettings expected;
  };
  // These three members come first in the record, so the array [true, "cat", "Sam"] fills them by
  // position. Settings after the end of the array take their defaults.
  const buddy::BuddySettings head = {.on = true, .charm = "cat", .name = "Sam"};
  buddy::BuddySettings nested;
  nested.water = {false, 90};
  // The first reminder comes from an array of four values and the second from an object, which
  // shows that both forms may stand in one list.
  nested.own = {{.on = false, .at = "09:00", .text = "Tea", .days = buddy::ReminderDays::weekdays},
                {.at = "10:00", .text = "Walk"}};
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"empty array", "[]", {}},
      {"object", R"({"name": "Sam", "charm": "cat", "on": true, "mood": 3})", head},
      {"array head", R"([true, "cat", "Sam"])", head},
      {"records as arrays",
       R"({"water": [false, 90], "own": [[false, "09:00", "Tea", "weekdays"],
                                         {"at": "10:00", "text": "Walk"}]})",
       nested},
  };
  for (const Case& c : cases) {
    const auto s = buddy::read_settings(parsed(c.text));
    ASSERT_TRUE(s) << c.name << ": " << s.error().to_string();
    EXPECT_EQ(*s, c.expected) << c.name;
  }

  // An array with too many values is refused, as 13 for 12 settings. One that ends before a value
  // without a default is refused too: [true, "09:00"] stops before the text, and [true] before
  // "every". A map such as "health" has no array form at all.
  const std::pair<const char*, const char*> refused[] = {
      {R"("on")", "invalid type: string \"on\", expected struct BuddySettings"},
      {R"({"on": true, "on": true})", "duplicate field `on`"},
      {R"({"size": 3})", "invalid type: integer `3`, expected a string"},
      {"[true, null, \"\", \"medium\", {\"on\": true, \"every\": 60}, {\"on\": false, \"every\": "
       "45}, {\"on\": false, \"every\": 20}, [], {}, \"09:00\", \"18:00\", true, 1]",
       "invalid length 13, expected struct BuddySettings with 12 elements"},
      {R"({"own": [[true, "09:00"]]})",
       "invalid length 2, expected struct OwnReminder with 10 elements"},
      {R"({"water": [true]})", "invalid length 1, expected struct Every with 2 elements"},
      {R"({"health": []})", "invalid type: sequence, expected a map"},
  };
  for (const auto& [text, message] : refused) {
    const auto s = buddy::read_settings(parsed(text));
    ASSERT_FALSE(s) << text;
    // Compared as a whole, where the state file test looks for a part, so added words would fail
    // here.
    EXPECT_EQ(s.error().message, message) << text;
  }
}

TEST(BuddyFile, OneReminderFromACommandArgument) {
  // The ten values stand for on, at, text, days, weekdays, date, early, repeat, until and kind, in
  // that order. Moving a member would change the meaning of such arrays.
  const auto full = OwnReminder::from_value(
      parsed(R"([false, "07:00", "Gym", "once", [], "2024-02-03", 10, 0, "", "event"])"));
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(*full, (OwnReminder{false,
                                "07:00",
                                "Gym",
                                buddy::ReminderDays::once,
                                {},
                                "2024-02-03",
                                10,
                                0,
                                "",
                                buddy::ReminderKind::event}));
  // Three values are the least an array can have, because at and text have no defaults and on
  // stands before them.
  const auto least = OwnReminder::from_value(parsed(R"([true, "07:00", "Gym"])"));
  ASSERT_TRUE(least);
  EXPECT_EQ(*least, (OwnReminder{.at = "07:00", .text = "Gym"}));

  // An object that lacks a value is refused with the name of the field, while a short array is
  // refused with its length. A wrong type or an unknown variant gives the same kind of message as
  // in the state file.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"text": "Gym"})", "missing field `at`"},
      {R"({"at": "07:00", "text": "Gym", "days": "monthly"})",
       "unknown variant `monthly`, expected one of `daily`, `weekdays`, `weekends`, `choose`, "
       "`once`"},
      {R"({"at": "07:00", "text": "Gym", "weekdays": [-1]})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"at": 700, "text": "Gym"})", "invalid type: integer `700`, expected a string"},
      {"null", "invalid type: null, expected struct OwnReminder"},
  };
  for (const auto& [text, message] : refused) {
    const auto r = OwnReminder::from_value(parsed(text));
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
}

}  // namespace

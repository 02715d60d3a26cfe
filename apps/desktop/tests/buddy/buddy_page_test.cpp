/*
 * Drives the buddy settings page through the buddy_get and buddy_save commands of a running app,
 * then checks the page's helper functions on their own. Tests with the fixture put a "buddy"
 * object in the state file, start the app with its clock at 08:00 on kDay, and compare the reply's
 * compact JSON or the Buddy held in memory and on disk. Downloaded characters and the habit
 * catalogue live outside the app object, so the fixture empties both before and after a test.
 * Where the page depends on them, characters, habits and options are put in place before the
 * start.
 */
#include "buddy/buddy_page.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/user_name.hpp"
#include "buddy_character.hpp"
#include "commands.hpp"
#include "running_app.hpp"
#include "swaylet_core/app_state.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/crypto.hpp"

namespace {

namespace buddy = swaylet_desktop::buddy;
namespace core = swaylet_core::buddy;
namespace builtin = swaylet_core::builtin;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;

// Counted from 1970-01-01, so kDay * 86'400 is a Unix time in seconds and kDay * 1440 is the same
// midnight in minutes.
constexpr std::int64_t kDay = 20601;  // 2026-05-28, a Thursday

// Text that does not parse is recorded as a failure and gives a default Value, so the test runs on
// instead of dereferencing an empty result.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

std::string base64(std::string_view text) {
  return swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(text));
}

// The id is pasted into the JSON unescaped and also makes the name, so habit("tea", 45) is called
// "Name tea". Use plain ids without quotes or backslashes.
json::Value habit(std::string_view id, std::uint32_t every) {
  return parsed(R"({"id": ")" + std::string(id) + R"(", "emoji": "*", "name": "Name )" +
                std::string(id) + R"(", "question": "Q?", "every": )" + std::to_string(every) +
                "}");
}

// Holds the clock still and gives each test an empty character registry and no habit catalogue.
// The helpers reach the app through its commands, as the page does.
class BuddyPage : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    builtin::retain_downloaded({});
    core::set_health_from(std::nullopt);
    // Assigned after the base SetUp so that this value is the one that stands. It comes to
    // 1779955200 seconds.
    unix_time = kDay * 86'400 + 8 * 3600;  // 08:00
  }
  void TearDown() override {
    builtin::retain_downloaded({});
    core::set_health_from(std::nullopt);
    RunningApp::TearDown();
  }

  // Starts with this "buddy" object in the state file.
  void start_with(std::string_view buddy_object) {
    // The outer "charm" is the hanging one and is separate from the "charm" inside the buddy
    // object. The argument is pasted in as it is, so it must be a complete JSON object.
    start_with_state(R"({"charm": "lucky-star", "buddy": )" + std::string(buddy_object) + "}");
  }

  json::Value get() {
    auto reply = commands::invoke(*app, "buddy_get", json::Object{});
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? *reply : json::Value();
  }

  // Takes any JSON value, not just an object, so that a refused save can also send a bare string
  // or a wrongly typed field.
  commands::Reply save(std::string_view settings) {
    return commands::invoke(*app, "buddy_save",
                            json::Object{json::Member{"settings", {}, parsed(settings)}});
  }

  core::Buddy in_memory() { return app->shared().snapshot().buddy; }

  // Reads the state file back, so comparing it with in_memory() shows whether a save reached both
  // places.
  core::Buddy on_disk() { return saved_state().buddy; }

  // The key must be present, because the result of find is dereferenced directly. Comparing
  // compact text also pins key order, number format and the absence of extra keys.
  std::string field(const json::Value& reply, std::string_view key) {
    return json::write_compact(*reply.find(key));
  }
};

TEST_F(BuddyPage, FirstRun) {
  start();
  // The whole reply is one string, so an added, renamed or moved key fails here. With nothing
  // logged yet, "today" already carries the current day, 20601, with zero counts.
  EXPECT_EQ(json::write_compact(get()),
            R"({"settings":{"on":false,"charm":null,"name":"","size":"medium",)"
            R"("water":{"on":true,"every":60},"stretch":{"on":false,"every":45},)"
            R"("eyes":{"on":false,"every":20},"own":[],"start":"09:00","end":"18:00",)"
            R"("weekdaysOnly":true},"today":{"day":20601,"water":0,"done":0,"streak":0,)"
            R"("streakDay":0},"goal":8,"paused":false,"person":"","characters":[],"health":[],)"
            R"("coming":[]})");
}

TEST_F(BuddyPage, CharactersAndAChosenOneThatWasDeleted) {
  test_support::register_buddy_character("walker");
  start_with(R"({"charm": "walker"})");
  json::Value reply = get();
  EXPECT_EQ(field(*reply.find("settings"), "charm"), R"("walker")");
  // Just the talk clip is sent for a character, although its manifest has four. The manifest's fps
  // of 6 comes back as 6.0.
  EXPECT_EQ(field(reply, "characters"),
            R"([{"id":"walker","name":"Walker","image":"data:image/png;base64,)" +
                base64("picture") + R"(","talk":{"url":"data:image/png;base64,)" + base64("talk") +
                R"(","frames":4,"columns":2,"fps":6.0,"width":32,"height":48,"bottom":3}}])");

  // Removes the character while the app is running, so the second get has to look at the registry
  // afresh instead of reusing its first answer.
  builtin::retain_downloaded({});
  reply = get();
  EXPECT_EQ(field(*reply.find("settings"), "charm"), "null");
  EXPECT_EQ(field(reply, "characters"), "[]");
  // The answer does not change what is stored.
  EXPECT_EQ(in_memory().settings.charm, "walker");
}

TEST_F(BuddyPage, TodaysCountsTheStreakAndThePause) {
  struct Case {
    const char* name;
    std::string buddy;
    const char* today;
    bool paused;
  };
  // The current minute, 20601 * 1440 + 480 = 29665920, in the unit that "pausedUntil" uses.
  const std::int64_t now = kDay * 1440 + 8 * 60;
  // Closes the log but leaves the outer buddy object open, so that a case can add "pausedUntil"
  // before its own closing brace.
  const auto log = [](std::int64_t day, std::int64_t streak_day) {
    return R"({"log": {"day": )" + std::to_string(day) + R"(, "water": 3, "done": 5, "streak": 4,
               "streakDay": )" +
           std::to_string(streak_day) + "}";
  };
  // Water and done counts belong to one day and read as 0 on the next. A streak last extended on
  // day 20600 still stands on 20601, but one from 20599 reads as 0 while its streakDay is kept. A
  // pause is over once the current minute equals pausedUntil, so only now + 1 still counts as
  // paused.
  const Case cases[] = {
      {"today", log(kDay, kDay) + "}",
       R"({"day":20601,"water":3,"done":5,"streak":4,"streakDay":20601})", false},
      {"yesterday's log, streak kept", log(kDay - 1, kDay - 1) + "}",
       R"({"day":20601,"water":0,"done":0,"streak":4,"streakDay":20600})", false},
      {"streak lost", log(kDay - 2, kDay - 2) + "}",
       R"({"day":20601,"water":0,"done":0,"streak":0,"streakDay":20599})", false},
      {"paused until now", log(kDay, kDay) + R"(, "pausedUntil": )" + std::to_string(now) + "}",
       R"({"day":20601,"water":3,"done":5,"streak":4,"streakDay":20601})", false},
      {"paused a minute more",
       log(kDay, kDay) + R"(, "pausedUntil": )" + std::to_string(now + 1) + "}",
       R"({"day":20601,"water":3,"done":5,"streak":4,"streakDay":20601})", true},
  };
  for (const Case& c : cases) {
    start_with(c.buddy);
    const json::Value reply = get();
    EXPECT_EQ(field(reply, "today"), c.today) << c.name;
    EXPECT_EQ(reply.find("paused")->as_bool(), c.paused) << c.name;
    // Ends this app before the next case writes its own state file and starts again.
    app.reset();
  }
}

TEST_F(BuddyPage, HabitRowsAndComingReminders) {
  core::set_health_from(json::Array{habit("water", 30), habit("tea", 45), habit("walk", 90)});
  start_with(R"({"on": true, "water": {"on": false, "every": 90},
                 "health": {"walk": {"on": true, "every": 15}},
                 "own": [{"at": "09:00", "text": "Standup", "kind": "event"},
                         {"at": "07:00", "text": "Gone"},
                         {"at": "08:30", "text": "Tea"}]})");
  const json::Value reply = get();
  // Rows keep the catalogue's order. Water takes its values from the "water" setting, so 90 wins
  // over the catalogue's 30. Tea has nothing stored and shows off at the catalogue's 45, and
  // walk's stored 15 replaces 90.
  EXPECT_EQ(field(reply, "health"),
            R"([{"id":"water","emoji":"*","name":"Name water","every":{"on":false,"every":90}},)"
            R"({"id":"tea","emoji":"*","name":"Name tea","every":{"on":false,"every":45}},)"
            R"({"id":"walk","emoji":"*","name":"Name walk","every":{"on":true,"every":15}}])");
  // At 08:00 the 07:00 reminder has passed and drops out. The rest are sorted by time, not by
  // their place in the list: 08:30 is minute 510 and 09:00 is 540. Kind "event" is what makes
  // "meeting" true.
  EXPECT_EQ(field(reply, "coming"), R"([{"text":"Tea","at":510,"meeting":false},)"
                                    R"({"text":"Standup","at":540,"meeting":true}])");
}

TEST_F(BuddyPage, PersonIsTheFirstWordOfTheAccountsName) {
  // The name ends at the first comma, and its first word is what counts, so blanks or an empty
  // first field give "". The word is cut at 24 letters: the fifth row fits exactly and the sixth,
  // with 29, loses "athan".
  const std::pair<const char*, const char*> rows[] = {
      {"Priya Raman,Room 4,555-0100,,", "Priya"},
      {"  Sam  ", "Sam"},
      {"   ", ""},
      {",Room 4", ""},
      {"Venkataraghavanarasimhan Iyer", "Venkataraghavanarasimhan"},
      {"Venkataraghavanarasimhanathan Iyer", "Venkataraghavanarasimhan"},
  };
  for (const auto& [gecos, expected] : rows) {
    options.user_name = [gecos] { return swaylet_desktop::user_name::from_gecos(gecos); };
    start();
    EXPECT_EQ(get().find("person")->as_string(), expected) << gecos;
    app.reset();
  }
}

TEST_F(BuddyPage, ASlowAccountDirectoryHoldsNeitherStartNorThePage) {
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> lookups{0};
  std::thread::id looked_up_on;
  // Stands in for an account lookup that hangs: it notes its thread, then blocks until the test
  // fulfils the promise. The counter is atomic because the lookup runs on another thread.
  options.user_name = [&] {
    ++lookups;
    looked_up_on = std::this_thread::get_id();
    answered.wait();
    return std::string("Priya Raman");
  };
  // The name is held back until after the first get, so a start that waited for it would never
  // return.
  wait_for_account_name = false;
  start();
  // With the lookup still blocked, the page must answer at once with an empty name.
  EXPECT_EQ(get().find("person")->as_string(), "");
  answer.set_value();
  ASSERT_TRUE(app->account_name.wait_read(std::chrono::seconds(30)));
  // Read only after wait_read has reported the name, by which time the lookup has written its
  // thread id.
  EXPECT_NE(looked_up_on, std::this_thread::get_id());
  EXPECT_EQ(get().find("person")->as_string(), "Priya");
  // Asked again to show that the name is kept: the count below stays at 1 over three gets.
  EXPECT_EQ(get().find("person")->as_string(), "Priya");
  EXPECT_EQ(lookups.load(), 1);
}

TEST_F(BuddyPage, SaveInstallsTidiedSettingsAndKeepsMarks) {
  test_support::register_buddy_character("walker");
  core::set_health_from(json::Array{habit("tea", 45)});
  // Marks are keyed by a reminder's place in the list. Dropping "Walk" moves "Read" from place 1
  // to place 0, so its 12 and 14 must move from "own1" to "own0", or they would end up on "New".
  start_with(R"({"own": [{"at": "08:00", "text": "Walk"}, {"at": "09:00", "text": "Read"}],
                 "last": {"own0": 11, "own1": 12, "water": 13, "health-gone": 15},
                 "snoozed": {"own1": 14}, "health": {"gone": {"on": true, "every": 30}}})");
  const std::size_t refreshes_before = refreshes();
  // A reminder may come as an object or as an array of its fields in order, and both forms are
  // mixed here. The odd values are put right without an error: spaces are trimmed, size "huge"
  // becomes "medium", and weekdays [4, 1, 9] become {1, 4}.
  const auto reply = save(R"({"on": true, "charm": "walker", "name": "  Sam ", "size": "huge",
      "own": [{"at": " 09:00", "text": " Read "}, [true, "10:00", "New", "choose", [4, 1, 9]]],
      "health": {"tea": {"on": true, "every": 30}, "gone": {"on": true, "every": 30}}})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(refreshes(), refreshes_before + 1);

  const core::Buddy b = in_memory();
  EXPECT_TRUE(b.settings.on);
  EXPECT_EQ(b.settings.charm, "walker");
  EXPECT_EQ(b.settings.name, "Sam");
  EXPECT_EQ(b.settings.size, "medium");
  EXPECT_EQ(
      b.settings.own,
      (std::vector<core::OwnReminder>{
          {.at = "09:00", .text = "Read"},
          {.at = "10:00", .text = "New", .days = core::ReminderDays::choose, .weekdays = {1, 4}}}));
  // "gone" is sent with the settings but is not in the habit catalogue, so it is dropped.
  EXPECT_EQ(b.settings.health, (std::map<std::string, core::Every>{{"tea", {true, 30}}}));
  // "Read" keeps its visit and snooze under its new place; "New" counts as
  // visited now; marks of what is gone go.
  const std::int64_t now = kDay * 1440 + 8 * 60;
  EXPECT_EQ(b.last,
            (std::map<std::string, std::int64_t>{{"own0", 12}, {"own1", now}, {"water", 13}}));
  EXPECT_EQ(b.snoozed, (std::map<std::string, std::int64_t>{{"own0", 14}}));
  EXPECT_EQ(on_disk(), b);

  // A character that does not load is stored as none, without a word.
  ASSERT_TRUE(save(R"({"charm": "nobody"})"));
  EXPECT_FALSE(in_memory().settings.charm);
}

TEST_F(BuddyPage, RefusedSaveChangesNothing) {
  start_with(R"({"on": true, "own": [{"at": "08:00", "text": "Walk"}]})");
  const core::Buddy before = in_memory();
  // Makes sure that file and memory agree at the outset, since both are compared with the same
  // copy after each refusal.
  ASSERT_EQ(on_disk(), before);
  const std::size_t refreshes_before = refreshes();
  struct Row {
    const char* settings;
    const char* error;
  };
  // The short codes come from checks on well-formed settings, and the long messages from values of
  // the wrong type or an unknown variant. Water's interval is checked even while water is off,
  // "9:30" lacks its leading zero, and an "until" equal to "at" is refused.
  const Row rows[] = {
      {R"({"start": "18:00", "end": "09:00"})", "bad_hours"},
      {R"({"own": [{"at": "9:30", "text": "Walk"}]})", "bad_time"},
      {R"({"water": {"on": false, "every": 25}})", "bad_interval"},
      {R"({"own": [{"at": "09:30", "text": "   "}]})", "no_text"},
      {R"({"own": [{"at": "09:30", "text": "T", "repeat": 60, "until": "09:30"}]})", "bad_until"},
      {R"({"own": 5})",
       "invalid args `settings` for command `buddy_save`: invalid type: integer `5`, expected a "
       "sequence"},
      {R"("on")",
       "invalid args `settings` for command `buddy_save`: invalid type: string \"on\", expected "
       "struct BuddySettings"},
      {R"({"own": [{"at": "09:30", "text": "T", "days": "monthly"}]})",
       "invalid args `settings` for command `buddy_save`: unknown variant `monthly`, expected one "
       "of `daily`, `weekdays`, `weekends`, `choose`, `once`"},
  };
  for (const Row& row : rows) {
    const auto reply = save(row.settings);
    ASSERT_FALSE(reply) << row.settings;
    EXPECT_EQ(reply.error(), row.error) << row.settings;
    EXPECT_EQ(in_memory(), before) << row.settings;
    EXPECT_EQ(on_disk(), before) << row.settings;
  }
  const auto missing = commands::invoke(*app, "buddy_save", json::Object{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "command buddy_save missing required key settings");
  // Covers the eight rows and the missing key together: no refused save may cause a refresh.
  EXPECT_EQ(refreshes(), refreshes_before);
}

TEST(BuddyClips, SheetsAsDataUrls) {
  // The name "talk.png" appears twice to show that the first match wins. The other names probe the
  // case of the extension and a name that has no dot.
  const std::vector<builtin::CharmFile> files = {{"talk.png", test_support::text_bytes("one")},
                                                 {"talk.PNG", test_support::text_bytes("two")},
                                                 {"talk.png", test_support::text_bytes("three")},
                                                 {"png", test_support::text_bytes("four")},
                                                 {"talk.webp", test_support::text_bytes("five")}};
  const auto clip = [](std::string sheet) {
    return swaylet_core::manifest::BuddyClip{std::move(sheet), 8, 4, 12.5f, 64, 80, 2};
  };
  struct Row {
    const char* sheet;
    std::optional<std::string> url;
  };
  // Names match exactly, so "Talk.png" finds nothing. Only a lower-case ".png" ending gives
  // image/png; "talk.PNG" and the bare "png" are labelled image/webp.
  const Row rows[] = {
      {"talk.png", "data:image/png;base64," + base64("one")},
      {"talk.PNG", "data:image/webp;base64," + base64("two")},
      {"png", "data:image/webp;base64," + base64("four")},
      {"talk.webp", "data:image/webp;base64," + base64("five")},
      {"Talk.png", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto made = buddy::clip_sheet_url(files, clip(row.sheet));
    ASSERT_EQ(made.has_value(), row.url.has_value()) << row.sheet;
    if (made) {
      EXPECT_EQ(*made, (buddy::VisitClip{*row.url, 8, 4, 12.5f, 64, 80, 2})) << row.sheet;
    }
  }
  // Each number is different, so two swapped fields would show in the output.
  EXPECT_EQ(json::write_compact(buddy::to_json({"u", 1, 2, 3.5f, 4, 5, 6})),
            R"({"url":"u","frames":1,"columns":2,"fps":3.5,"width":4,"height":5,"bottom":6})");
}

TEST(BuddyAnswers, HabitReplyLookups) {
  EXPECT_EQ(buddy::not_water(std::nullopt), std::nullopt);
  EXPECT_EQ(buddy::not_water("water"), std::nullopt);
  // Only the exact id "water" is turned into nothing; "Water" with a capital passes through like
  // any other id.
  for (const char* id : {"break", "eyes", "tea", "Water"}) {
    EXPECT_EQ(buddy::not_water(id), id);
  }
  // The "en" translation's reply wins over the top-level "Lovely" and is trimmed to "Nice". A
  // habit with no reply gives an empty string.
  core::set_health_from(json::Array{
      parsed(R"({"id": "tea", "emoji": "", "name": "Tea", "question": "Tea?", "every": 30,
                 "reply": "Lovely", "translations": {"en": {"reply": "  Nice  "}}})"),
      parsed(R"({"id": "nap", "emoji": "", "name": "Nap", "question": "Nap?", "every": 30})")});
  const auto habits = core::health_list();
  ASSERT_EQ(habits.size(), 2u);
  EXPECT_EQ(buddy::health_reply(habits[0]), "Nice");
  EXPECT_EQ(buddy::health_reply(habits[1]), "");
  // This test has no fixture to put the catalogue back, so it does so itself.
  core::set_health_from(std::nullopt);
}

}  // namespace

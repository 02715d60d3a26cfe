/*
 * Checks the charm timer through the controller functions and the named commands: which charm
 * hangs, what gets saved and what the status reports. A typical test writes a state file, starts
 * the application with a fake charm source, acts on it, then compares the snapshot, the overlay,
 * the saved state or the desktop events. The clock, UTC offset and random source are replaceable
 * options, set before the start that should use them. Packs and feature switches live outside the
 * application, so the fixture clears them after each test. Tests that start several applications
 * drop the old one before the next.
 */
#include "timer/rotation.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "commands.hpp"
#include "controller_fixture.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/packs.hpp"
#include "timer/rotation_request.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
using test_support::ControllerTest;
using test_support::read_file;

constexpr std::int64_t kNow = 1'780'000'000;

// "a", "b", "c" and the photo charms "p1", "p2"; "walker" is a desk buddy.
swaylet_desktop::CharmSource charms_with_photos() {
  // Any other id fails to load, which is how the tests use "gone": a favourite or pack entry that
  // does not count as a member. "walker" loads but is missing from the listable ids.
  swaylet_desktop::CharmSource source;
  source.load = [](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    if (id == "lucky-star" || id == "a" || id == "b" || id == "c")
      return swaylet_desktop::CharmFacts{std::string(id), {}, 50.0f, 100.0f, false, false};
    if (id == "p1" || id == "p2")
      return swaylet_desktop::CharmFacts{std::string(id), "photo", 50.0f, {}, false, false};
    if (id == "walker")
      return swaylet_desktop::CharmFacts{"walker", {}, 50.0f, {}, true, false};
    return std::unexpected(std::string("unknown charm"));
  };
  source.listable = [] {
    return std::vector<std::string>{"lucky-star", "a", "b", "c", "p1", "p2"};
  };
  return source;
}

class RotationTest : public ControllerTest {
 protected:
  void TearDown() override {
    // Packs and features are set without going through the application, so they would otherwise
    // leak into the next test.
    swaylet_core::packs::set({});
    swaylet_core::features::set_from({});
    ControllerTest::TearDown();
  }

  // rotation_start with a request written as JSON.
  std::expected<json::Value, std::string> start_request(std::string_view request) {
    auto value = json::parse(request);
    EXPECT_TRUE(value.has_value()) << request;
    // A request that does not parse is reported by the expectation above, and the command then
    // gets a default value instead of an empty result being dereferenced.
    return commands::invoke(
        *app, "rotation_start",
        json::Object{json::Member{"request", {}, value.value_or(json::Value())}});
  }

  // The random source gives these four bytes, big end first.
  void random_bytes(std::array<std::uint8_t, 4> bytes) {
    // The bytes are captured by value because the function is called after this method has
    // returned. A request for more than four bytes fills the first four and reports failure.
    options.random_fill = [bytes](std::span<std::uint8_t> out) {
      std::copy_n(bytes.begin(), std::min(out.size(), bytes.size()), out.begin());
      return out.size() <= bytes.size();
    };
  }

  // Sets the clock to a local time of day 20'000 days after 1970 (offset 0
  // unless given); a test's application reads it at each use.
  void at_local(int hour, int minute, std::int64_t offset = 0, std::int64_t day = 20'000) {
    // The offset is subtracted because the clock holds UTC: 08:00 on day 20'000 with an offset of
    // 19'800 seconds gives 1'728'009'000, which is 02:30 UTC.
    std::int64_t now = day * 86'400 + hour * 3600 + minute * 60 - offset;
    clock = now;
    options.unix_time = [this] { return clock; };
    options.utc_offset = [offset] { return offset; };
    // Before a start the fixture's options are enough. A running application has options of its
    // own, so they are replaced too, which lets a test move the time between ticks.
    if (app) {
      app->options.unix_time = options.unix_time;
      app->options.utc_offset = options.utc_offset;
    }
  }

  std::int64_t clock = kNow;

  // A state hanging `charm` with the timer `rotation` (a JSON object text).
  controller::App& start_with(std::string_view charm, std::string_view rotation,
                              std::string_view favorites = "[]") {
    // The file has to be in place before the start that loads it. The timer and favourites are
    // pasted in as raw JSON, so "null" as the rotation means no timer.
    write_state(fmt::format(R"({{"charm": "{}", "favorites": {}, "rotation": {}}})", charm,
                            favorites, rotation));
    return start(charms_with_photos());
  }

  std::string current() { return app->shared().snapshot().charm.value_or(""); }
  controller::Rotation timer() {
    auto rotation = app->shared().snapshot().rotation;
    // Without a timer this fails the test but still returns a default one, so the caller's next
    // comparison has something to read.
    EXPECT_TRUE(rotation.has_value());
    return rotation.value_or(controller::Rotation{});
  }
};

// With lastChange at 1 the hourly and daily timers are long overdue, yet starting alone does not
// move them. Only the "startup" interval acts at the start, and not while paused.
TEST_F(RotationTest, AStartupTimerMovesTheCharmOnOnceAtStartUnlessPausedOrOnAnotherInterval) {
  struct Case {
    std::string_view every;
    bool paused;
    std::string_view hangs;
  };
  for (const Case& row : {Case{"startup", false, "b"}, Case{"startup", true, "a"},
                          Case{"1h", false, "a"}, Case{"daily", false, "a"}}) {
    SCOPED_TRACE(fmt::format("{} paused={}", row.every, row.paused));
    // The fixture is built once for all four rows, so what the previous application left in the
    // fakes is wiped by hand.
    overlay = {};
    desktop.icon = false;
    start_with("a", fmt::format(R"({{"source": "allMine", "every": "{}", "paused": {},
                                    "lastChange": 1}})",
                                row.every, row.paused));
    EXPECT_EQ(current(), row.hangs);
    EXPECT_EQ(overlay.shown_charm, row.hangs);
    // What was saved is what hangs; a move restarts the interval.
    EXPECT_EQ(saved().find("charm")->as_string(), row.hangs);
    // A row that keeps "a" must also keep the old lastChange of 1, since no move took place.
    EXPECT_EQ(timer().last_change, row.hangs == "a" ? 1 : kNow);
    app.reset();
  }
}

// "gone" does not load, so the members are b and c: one step goes from b to c, the next wraps back
// to b.
TEST_F(RotationTest, MovingOnStepsThroughTheMembersInOrderAndWraps) {
  start_with("b", R"({"source": "favorites", "every": "1h"})", R"(["b", "c", "gone"])");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "c");
  EXPECT_EQ(overlay.shown_charm, "c");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
}

// With "a" hanging there is no position among p1 and p2 to step from, so the first member is
// taken.
TEST_F(RotationTest, ACharmOutsideTheMembersMovesToTheFirstMember) {
  start_with("a", R"({"source": "photos", "every": "1h"})");
  controller::rotate_next(*app, true);
  EXPECT_EQ(current(), "p1");
  // Asked to refresh, the menus are rebuilt and the views told.
  ASSERT_FALSE(desktop.events.empty());
  EXPECT_EQ(desktop.events.back().first, "charms-changed");
}

TEST_F(RotationTest, ShuffleNeverHangsTheCurrentCharmAgain) {
  start_with("a", R"({"source": "allMine", "every": "1h", "shuffle": true})");
  // The random source is not fixed here. The rule has to hold for whatever is drawn, so it is
  // checked over twenty moves.
  for (int i = 0; i < 20; ++i) {
    std::string before = current();
    controller::rotate_next(*app, false);
    EXPECT_NE(current(), before);
  }
}

// With b as the only member, moving on from b is no change, and lastChange stays at 5 instead of
// restarting the interval.
TEST_F(RotationTest, ALoneMemberStaysAndIsHungWhenSomethingElseHangs) {
  start_with("b", R"({"source": "favorites", "every": "1h", "lastChange": 5})", R"(["b"])");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
  EXPECT_EQ(timer().last_change, 5);
  // Selecting c, which is not a member, gives the lone member something to replace, so the same
  // call now hangs b.
  ASSERT_TRUE(controller::select_charm(*app, "c"));
  controller::apply_current_charm(*app);
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
}

TEST_F(RotationTest, APausedTimerStillMovesOnWhenAskedAndStaysPaused) {
  start_with("a", R"({"source": "allMine", "every": "1h", "paused": true, "lastChange": 5})");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
  EXPECT_TRUE(timer().paused);
  EXPECT_EQ(timer().last_change, kNow);
}

TEST_F(RotationTest, SelectingAMemberRestartsTheIntervalAndAnythingElsePausesTheTimer) {
  start_with("p1", R"({"source": "photos", "every": "1h", "lastChange": 5})");
  ASSERT_TRUE(controller::select_charm(*app, "p2"));
  EXPECT_EQ(timer().last_change, kNow);
  EXPECT_FALSE(timer().paused);
  // The clock moves on by a minute so that the next check can tell a kept lastChange from a
  // renewed one: pausing must leave kNow, not kNow + 60.
  app->options.unix_time = [] { return kNow + 60; };
  ASSERT_TRUE(controller::select_charm(*app, "a"));
  EXPECT_TRUE(timer().paused);
  EXPECT_EQ(timer().last_change, kNow);
  // Choosing a member again does not resume it.
  ASSERT_TRUE(controller::select_charm(*app, "p1"));
  EXPECT_TRUE(timer().paused);
  // The timer's other keys survive the writes.
  json::Value state = saved();
  const json::Value* stored = state.find("rotation");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->find("source")->as_string(), "photos");
  EXPECT_EQ(stored->find("every")->as_string(), "1h");
}

// The first row meets every condition, and the others break one each. The limit is inclusive: 3600
// seconds are due, 3599 are not. The paused row is two hours old, so being early cannot be what
// stops it.
TEST_F(RotationTest, TheTickMovesOnOnlyWhenDueShownAndNotHeld) {
  struct Case {
    std::string_view name;
    std::int64_t elapsed;
    bool visible;
    bool held;
    bool paused;
    std::string_view hangs;
  };
  for (const Case& row :
       {Case{"due", 3600, true, false, false, "b"},
        Case{"one second early", 3599, true, false, false, "a"},
        Case{"hidden", 3600, false, false, false, "a"}, Case{"held", 3600, true, true, false, "a"},
        Case{"paused", 7200, true, false, true, "a"}}) {
    SCOPED_TRACE(row.name);
    overlay = {};
    start_with("a", fmt::format(R"({{"source": "allMine", "every": "1h", "paused": {},
                                    "lastChange": {}}})",
                                row.paused, kNow - row.elapsed));
    // These are set after the start, just before the tick that reads them, because the overlay was
    // reset at the top of the loop.
    overlay.is_visible = row.visible;
    overlay.is_held = row.held;
    controller::rotation_tick(*app);
    EXPECT_EQ(current(), row.hangs);
    app.reset();
  }
}

// The state file can hold any lastChange: the timer still changes at its next
// tick, and its status plans the change for now.
TEST_F(RotationTest, AnExtremeLastChangeStillChangesTheCharm) {
  // Both ends of the range are tried because plain arithmetic would overflow on them: now minus
  // the minimum, and the maximum plus three hours, do not fit in 64 bits. The maximum also lies in
  // the future, and still counts as due.
  for (const std::int64_t last :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(last);
    overlay = {};
    start_with("a",
               fmt::format(R"({{"source": "allMine", "every": "3h", "lastChange": {}}})", last));
    const auto status = controller::rotation_status(*app);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->next_change, kNow);
    controller::rotation_tick(*app);
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(timer().last_change, kNow);
    app.reset();
  }
}

TEST_F(RotationTest, CyclingStepsThroughARunningTimersMembersElseTheFavourites) {
  // The favourites differ from the timer's members here, so the result shows which list was used:
  // p1 to p2 and back to p1 can only come from the photos.
  start_with("p1", R"({"source": "photos", "every": "1h"})", R"(["b", "c"])");
  controller::cycle_charm(*app, 1);
  EXPECT_EQ(current(), "p2");
  controller::cycle_charm(*app, 1);
  EXPECT_EQ(current(), "p1");
  app.reset();

  // Once paused, the timer no longer supplies the list. p1 is not among the favourites b and c,
  // and a backward step from outside the list lands on its last entry, c.
  start_with("p1", R"({"source": "photos", "every": "1h", "paused": true})", R"(["b", "c"])");
  controller::cycle_charm(*app, -1);
  EXPECT_EQ(current(), "c");
}

// The last change was two hours ago on an hourly timer, so the planned time of kNow - 3600 has
// passed and the status reports now instead. Comparing the compact text also pins the key order
// and the empty pack id of a favourites timer.
TEST_F(RotationTest, StatusNamesTheSourceCountsMembersAndPlansTheNextChange) {
  start_with(
      "b",
      fmt::format(R"({{"source": "favorites", "every": "1h", "lastChange": {}}})", kNow - 7200),
      R"(["b", "c"])");
  auto status = commands::invoke(*app, "rotation_status", json::Object{});
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(json::write_compact(*status),
            fmt::format(R"({{"source":"favorites","pack":"","packName":"My favourites",)"
                        R"("times":[],"members":2,"every":"1h","shuffle":false,"paused":false,)"
                        R"("nextChange":{}}})",
                        kNow));
}

// The pack lists three charms, but "gone" does not load, so the status counts two members while
// both rows of the table remain.
TEST_F(RotationTest, APackTimerReportsItsPackAndNothingOnceThePackIsGone) {
  swaylet_core::packs::CatalogPack pack;
  pack.id = "spring";
  pack.name = "Spring";
  pack.charms = {"c", "gone", "a"};
  pack.times = {{"a", "20:00"}, {"c", "08:00"}};
  swaylet_core::packs::set({pack});
  // Asked at 21:00 UTC, a table of 08:00 and 20:00 next changes at 08:00 tomorrow.
  const std::int64_t nine_pm = 20'000 * 86'400 + 21 * 3600;
  options.unix_time = [nine_pm] { return nine_pm; };
  start_with("a", R"({"source": "pack", "pack": "spring", "every": "times"})");
  auto status = controller::rotation_status(*app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->pack_name, "Spring");
  EXPECT_EQ(status->members, 2u);
  EXPECT_EQ(status->times.size(), 2u);
  EXPECT_EQ(status->next_change, 20'001 * 86'400 + 8 * 3600);
  // c follows a when the members c and a wrap round, and it is also the table's next row.
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "c");

  // Taking the pack away leaves the timer in the state, but its status is now empty, and the
  // command answers null instead of an error.
  swaylet_core::packs::set({});
  EXPECT_FALSE(controller::rotation_status(*app).has_value());
  auto reply = commands::invoke(*app, "rotation_status", json::Object{});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->is_null());
}

TEST_F(RotationTest, NoTimerChangesNothingAndAMalformedOneCostsTheWholeStateFile) {
  start_with("a", "null");
  controller::rotate_next(*app, false);
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "a");
  EXPECT_FALSE(controller::rotation_status(*app).has_value());
  app.reset();

  // A timer nothing can make sense of leaves the file aside, as any other
  // unreadable state file, and the program starts afresh.
  testing::internal::CaptureStderr();
  // Capturing has to begin before this start, since the complaint is written while the state file
  // is loaded.
  start_with("a", R"({"every": "fortnightly"})", R"(["a", "b"])");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("unknown variant `fortnightly`"), std::string::npos) << said;
  auto kept =
      read_file(std::filesystem::path(options.paths.state_file).replace_extension("json.bad"));
  EXPECT_NE(kept.find("fortnightly"), std::string::npos);
  EXPECT_FALSE(app->shared().snapshot().rotation.has_value());
  // The favourites were valid on their own, so finding them empty shows that the whole file was
  // dropped, not just the timer.
  EXPECT_TRUE(app->shared().snapshot().favorites.empty());
  EXPECT_TRUE(saved().find("rotation")->is_null());
}

TEST_F(RotationTest, PausingResumingAndStoppingThroughTheCommands) {
  start_with("a", R"({"source": "allMine", "every": "1h", "lastChange": 5, "shuffle": true})");
  // Expects success with a null answer, which holds for these commands whether or not they found a
  // timer to change.
  auto call = [&](std::string_view name, json::Value args) {
    auto reply = commands::invoke(*app, name, args);
    EXPECT_TRUE(reply.has_value() && reply->is_null()) << name;
  };
  desktop.events.clear();
  call("rotation_pause", json::Object{json::Member{"paused", {}, true}});
  EXPECT_TRUE(timer().paused);
  // Pausing leaves lastChange at 5, while resuming below moves it to now. Otherwise an old timer
  // would be due at the first tick after it resumes.
  EXPECT_EQ(timer().last_change, 5);
  EXPECT_EQ(desktop.events.size(), 1u);
  // A resumed timer waits a whole interval from now.
  call("rotation_pause", json::Object{json::Member{"paused", {}, false}});
  EXPECT_FALSE(timer().paused);
  EXPECT_EQ(timer().last_change, kNow);
  EXPECT_TRUE(timer().shuffle);
  call("rotation_next", json::Object{});
  // Shuffle is on, so which charm comes next is open, and only staying on a is ruled out.
  EXPECT_NE(current(), "a");
  call("rotation_stop", json::Object{});
  EXPECT_TRUE(saved().find("rotation")->is_null());
  // Without a timer pausing does nothing at all; stopping still saves and refreshes.
  desktop.events.clear();
  call("rotation_pause", json::Object{json::Member{"paused", {}, true}});
  EXPECT_TRUE(desktop.events.empty());
  call("rotation_stop", json::Object{});
  EXPECT_EQ(desktop.events.size(), 1u);
  // A missing argument is refused even though no timer exists, where the same command with its
  // argument succeeds and does nothing.
  auto refused = commands::invoke(*app, "rotation_pause", json::Object{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "command rotation_pause missing required key paused");
}

// The reader works on parsed JSON alone, so this needs no fixture. A request with only "every"
// must equal a default request with that one field set.
TEST(RotationRequestReader, EveryIsRequiredAndTheRestHasDefaults) {
  auto only_every = controller::read_rotation_request(*json::parse(R"({"every": "daily"})"));
  ASSERT_TRUE(only_every) << only_every.error().to_string();
  controller::RotationRequest daily;
  daily.every = controller::RotationEvery::daily;
  EXPECT_EQ(*only_every, daily);

  auto full = controller::read_rotation_request(*json::parse(
      R"({"source": "favorites", "pack": "p", "every": "times", "shuffle": true,
          "times": [{"charm": "a", "at": "8:00"}], "paused": true})"));
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(full->source, controller::RotationSource::favorites);
  EXPECT_EQ(full->pack, "p");
  EXPECT_TRUE(full->shuffle);
  // The time stays "8:00" as written. Reading does not bring it into the saved form, and the
  // unknown pack id "p" passes as well, since both are matters for the start itself.
  EXPECT_EQ(full->times, (std::vector<controller::PackTime>{{"a", "8:00"}}));

  // Each text breaks one rule: a missing, unknown, null or repeated field, a gap inside a row, and
  // a value that is no object. The messages are matched as parts of the error.
  const std::pair<const char*, const char*> refused[] = {
      {R"({})", "missing field `every`"},
      {R"({"every": "weekly"})", "unknown variant `weekly`"},
      {R"({"every": "1h", "pack": null})", "invalid type: null"},
      {R"({"every": "1h", "every": "3h"})", "duplicate field `every`"},
      {R"({"every": "1h", "times": [{"charm": "a"}]})", "missing field `at`"},
      {R"("1h")", "expected struct RotationRequest"},
  };
  for (const auto& [text, message] : refused) {
    auto request = controller::read_rotation_request(*json::parse(text));
    ASSERT_FALSE(request) << text;
    EXPECT_NE(request.error().message.find(message), std::string::npos)
        << text << " gave " << request.error().to_string();
  }
}

TEST_F(RotationTest, AStartIsCheckedInOrderAndRefusedWithTheSourcesOwnText) {
  // Only a is usable in this pack, one short of the two a timer needs. The other pack has two
  // usable charms and a table of its own, so a "times" start can do without rows in the request.
  swaylet_core::packs::CatalogPack lone;
  lone.id = "lone";
  lone.name = "Lone";
  lone.charms = {"a", "gone"};
  swaylet_core::packs::CatalogPack timed;
  timed.id = "timed";
  timed.name = "Timed";
  timed.charms = {"a", "b"};
  timed.times = {{"a", "08:00"}};
  swaylet_core::packs::set({lone, timed});
  start_with("c", "null", R"(["b", "gone"])");
  struct Case {
    std::string_view request;
    std::string_view answer;  // empty: accepted
  };
  // The rows fix the order of the checks. The favourites request has two faults, a single usable
  // favourite and a row for the unknown charm x, and the complaint about members wins. The first
  // request names no source and gets the pack text, so a pack with an empty id is what the
  // defaults amount to.
  const Case cases[] = {
      {R"({"every": "daily"})", "This pack isn't available."},
      {R"({"source": "pack", "pack": "nope", "every": "times"})", "This pack isn't available."},
      {R"({"source": "pack", "pack": "lone", "every": "1h"})",
       "This pack needs at least two charms you can use."},
      {R"({"source": "favorites", "every": "times", "times": [{"charm": "x", "at": "08:00"}]})",
       "Add at least two favourites first (the heart on a charm)."},
      {R"({"source": "allMine", "every": "times", "times": [{"charm": "x", "at": "08:00"}]})",
       "Add at least one time of day with a charm."},
      // A time that does not read is no row at all.
      {R"({"source": "photos", "every": "times", "times": [{"charm": "p1", "at": "25:00"}]})",
       "Add at least one time of day with a charm."},
      {R"({"source": "pack", "pack": "timed", "every": "times"})", ""},
      {R"({"source": "photos", "every": "3h", "shuffle": true})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto answer = start_request(c.request);
    if (c.answer.empty()) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_TRUE(answer->is_null());
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.answer);
    }
  }
}

TEST_F(RotationTest, AStartKeepsAMemberHangingAndStoresTheTimerWithItsKeysInOrder) {
  start_with("a", "null", R"(["a", "b"])");
  // The start of the application has made calls and events of its own. They are cleared so that
  // the checks below see just what the timer's start did.
  overlay.calls.clear();
  desktop.events.clear();
  // The request is tidied before it is saved: the pack id is dropped because the source is not a
  // pack, " b " loses its spaces and "+9:30" becomes "09:30". The table is kept although an hourly
  // timer does not follow it.
  ASSERT_TRUE(start_request(R"({"source": "favorites", "pack": "ignored", "every": "1h",
                                "times": [{"charm": " b ", "at": "+9:30"}]})"));
  EXPECT_EQ(current(), "a");
  EXPECT_TRUE(overlay.calls.empty());
  ASSERT_FALSE(desktop.events.empty());
  EXPECT_EQ(desktop.events.back().first, "charms-changed");
  json::Value state = saved();
  const json::Value* stored = state.find("rotation");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(
      json::write_compact(*stored),
      fmt::format(R"({{"source":"favorites","pack":"","every":"1h","shuffle":false,)"
                  R"("paused":false,"lastChange":{},"times":[{{"charm":"b","at":"09:30"}}]}})",
                  kNow));
}

// p1 is outside the favourites, so the start has to hang something, and without shuffle that is
// the first member.
TEST_F(RotationTest, AStartHangsTheFirstMemberOrWithShuffleARandomOne) {
  start_with("p1", "null", R"(["b", "c"])");
  ASSERT_TRUE(start_request(R"({"source": "favorites", "every": "daily"})"));
  EXPECT_EQ(current(), "b");
  EXPECT_EQ(overlay.shown_charm, "b");
  app.reset();

  swaylet_core::packs::CatalogPack trio;
  trio.id = "trio";
  trio.name = "Trio";
  trio.charms = {"a", "b", "c"};
  swaylet_core::packs::set({trio});
  // The four bytes read as 5 and 7. Over three members, 5 leaves 2 and picks c, while 7 leaves 1
  // and picks b.
  for (const auto& [byte, hangs] :
       {std::pair{std::uint8_t{5}, "c"}, std::pair{std::uint8_t{7}, "b"}}) {
    SCOPED_TRACE(byte);
    random_bytes({0, 0, 0, byte});
    start_with("p1", "null");
    ASSERT_TRUE(
        start_request(R"({"source": "pack", "pack": "trio", "every": "1h", "shuffle": true})"));
    EXPECT_EQ(current(), hangs);
    app.reset();
  }
}

TEST_F(RotationTest, AStartReplacesARunningTimerWithAFreshOne) {
  // A random value of 1 over two favourites picks the second, b, which the last check relies on.
  random_bytes({0, 0, 0, 1});
  start_with("p1", R"({"source": "photos", "every": "3h", "paused": true, "lastChange": 5,
                       "times": [{"charm": "p1", "at": "08:00"}]})",
             R"(["a", "b"])");
  ASSERT_TRUE(start_request(R"({"source": "favorites", "every": "15m", "shuffle": true})"));
  // The whole timer is compared, so anything left from the old one would show: its pause, its
  // lastChange of 5 or its table row.
  controller::Rotation fresh;
  fresh.source = controller::RotationSource::favorites;
  fresh.every = controller::RotationEvery::minutes_15;
  fresh.shuffle = true;
  fresh.last_change = kNow;
  EXPECT_EQ(timer(), fresh);
  EXPECT_EQ(current(), "b");
}

TEST_F(RotationTest, NoStartWhileTheCatalogueSwitchesTheTimerOffButARunningOneGoesOn) {
  start_with(
      "a", fmt::format(R"({{"source": "allMine", "every": "1h", "lastChange": {}}})", kNow - 3600));
  // Switched off only after the application runs, with the timer already an hour old. The refused
  // start must leave that timer in place, and the tick then still moves a to b.
  swaylet_core::features::set_from({{"timer", json::Value(false)}});
  auto answer = start_request(R"({"source": "photos", "every": "daily"})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "The charm timer isn't available right now.");
  EXPECT_EQ(timer().source, controller::RotationSource::all_mine);
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "b");
}

TEST_F(RotationTest, AStartIsCheckedAgainOnTheMainThread) {
  start_with("c", "null", R"(["a", "b"])");
  // The command runs off the main thread, so its start waits in the queue.
  desktop.main_thread = std::thread::id();
  ASSERT_TRUE(start_request(R"({"source": "favorites", "every": "1h"})"));
  EXPECT_FALSE(app->shared().snapshot().rotation.has_value());
  // The command has already answered with success when a favourite disappears. The queued start
  // must therefore check again, and as no caller is left to tell, its refusal goes to stderr.
  app->shared().with_state([](controller::AppState& state) { state.favorites = {"a"}; });
  testing::internal::CaptureStderr();
  desktop.run_posted();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "[swaylet] could not start changing charms: Add at least two favourites first (the "
            "heart on a charm).\n");
  EXPECT_FALSE(app->shared().snapshot().rotation.has_value());
  EXPECT_EQ(current(), "c");
}

TEST_F(RotationTest, ATimesTimerFollowsItsTableAndLeavesTheUsersChoiceForTheSlot) {
  // Set before the start, as 07:00 comes before the table's first row and the slot has to wrap
  // back to the day before.
  at_local(7, 0);
  start_with("c", "null", R"(["a", "b"])");
  ASSERT_TRUE(start_request(R"({"source": "favorites", "every": "times",
      "times": [{"charm": "a", "at": "08:00"}, {"charm": "b", "at": "20:00"}]})"));
  EXPECT_EQ(current(), "b") << "07:00 still runs yesterday's 20:00 row";
  EXPECT_EQ(overlay.shown_charm, "b");
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "b");

  at_local(8, 0);
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "a");

  at_local(9, 0);
  // b is a member, so choosing it during a's slot does not pause the timer. The tick leaves it
  // alone because the 08:00 row has already been applied.
  ASSERT_TRUE(controller::select_charm(*app, "b"));
  controller::apply_current_charm(*app);
  EXPECT_FALSE(timer().paused);
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "b") << "the slot has not changed";

  at_local(20, 0);
  // The slot changes to b, which the user has already chosen. With the calls cleared, the check
  // below can show that the overlay was not touched again.
  overlay.calls.clear();
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "b");
  EXPECT_TRUE(overlay.calls.empty()) << "b already hangs";
  app.reset();

  // After a restart the first tick hangs the slot's charm again.
  at_local(10, 0, 0, 20'001);
  overlay = {};
  start(charms_with_photos());
  EXPECT_EQ(current(), "b");
  controller::rotation_tick(*app);
  EXPECT_EQ(current(), "a");
  // Choosing a charm outside the timer pauses it instead.
  ASSERT_TRUE(controller::select_charm(*app, "c"));
  EXPECT_TRUE(timer().paused);
}

TEST_F(RotationTest, ATimesTimerPlansItsNextChangeByTheLocalClock) {
  // Five and a half hours, so a mix-up of local time and UTC would shift both the hour and the
  // half hour.
  const std::int64_t offset = 5 * 3600 + 1800;
  struct Case {
    int hour, minute;
    std::int64_t day, next_hour;
  };
  // A row that begins right now is not the next change: at 20:00 the plan is 08:00 tomorrow, and
  // at 08:00 it is 20:00 today. One minute earlier, at 07:59, it is still 08:00 today.
  for (const Case& c : {Case{20, 0, 20'001, 8}, Case{7, 59, 20'000, 8}, Case{8, 0, 20'000, 20}}) {
    SCOPED_TRACE(fmt::format("{:02}:{:02}", c.hour, c.minute));
    at_local(c.hour, c.minute, offset);
    start_with("a", R"({"source": "favorites", "every": "times",
                        "times": [{"charm": "a", "at": "08:00"}, {"charm": "b", "at": "20:00"}]})",
               R"(["a", "b"])");
    auto status = controller::rotation_status(*app);
    ASSERT_TRUE(status.has_value());
    // The table is in local time and the result in UTC. For the first case, 20'001 days plus eight
    // hours less the offset is 1'728'095'400.
    EXPECT_EQ(status->next_change, c.day * 86'400 + c.next_hour * 3600 - offset);
    app.reset();
  }
}

}  // namespace

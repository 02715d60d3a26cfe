/*
 * Exercises the timer that swaps the hanging charm: which charm comes next, when a change is due,
 * and how selecting, pausing, resuming and stopping alter the stored timer. The app tests write a
 * state file, start the app from it, then drive the controller functions or named commands and
 * read the outcome from the app's snapshot, the recording overlay and desktop, and the saved
 * state. The due rules are checked apart, on plain timer values with no app. Tests that start
 * several apps drop one before starting the next.
 */
#include "rotation.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands.hpp"
#include "controller_fixture.hpp"
#include "swaylet_core/packs.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
using test_support::ControllerTest;

// A move or a restarted interval is expected to store exactly this second, so the clock the
// fixture gives the app has to read the same value.
constexpr std::int64_t kNow = 1'780'000'000;

// "a", "b", "c" and the photo charms "p1", "p2"; "walker" is a desk buddy.
swaylet_desktop::CharmSource charms_with_photos() {
  swaylet_desktop::CharmSource source;
  source.load = [](std::string_view id) -> std::expected<swaylet_desktop::CharmFacts, std::string> {
    if (id == "lucky-star" || id == "a" || id == "b" || id == "c")
      return swaylet_desktop::CharmFacts{std::string(id), {}, 50.0f, 100.0f, false, false};
    if (id == "p1" || id == "p2")
      return swaylet_desktop::CharmFacts{std::string(id), "photo", 50.0f, {}, false, false};
    // The fifth field marks the desk buddy. It loads, yet the listable ids below leave it out, so
    // the two lists differ on purpose.
    if (id == "walker")
      return swaylet_desktop::CharmFacts{"walker", {}, 50.0f, {}, true, false};
    // This refusal is what makes an id such as "gone" in a favourites list or a pack unusable as a
    // member.
    return std::unexpected(std::string("unknown charm"));
  };
  // The order counts: with source "allMine" and "a" hanging, the tests expect the next charm to be
  // "b", the id that follows it here.
  source.listable = [] {
    return std::vector<std::string>{"lucky-star", "a", "b", "c", "p1", "p2"};
  };
  return source;
}

class RotationTest : public ControllerTest {
 protected:
  // The pack catalogue is set without reference to an app, so it outlives one; emptying it here
  // keeps a pack installed by one test out of the next.
  void TearDown() override {
    swaylet_core::packs::set({});
    ControllerTest::TearDown();
  }

  // A state hanging `charm` with the timer `rotation` (a JSON object text).
  controller::App& start_with(std::string_view charm, std::string_view rotation,
                              std::string_view favorites = "[]") {
    // Doubled braces are fmt's escape for literal ones. Favourites and rotation go in as raw JSON,
    // so a caller can also pass null or a malformed timer. The file has to exist before the start
    // that reads it.
    write_state(fmt::format(R"({{"charm": "{}", "favorites": {}, "rotation": {}}})", charm,
                            favorites, rotation));
    return start(charms_with_photos());
  }

  std::string current() { return app->shared().snapshot().charm.value_or(""); }
  // A missing timer is recorded as a failure, but a default one is returned so that the calling
  // test can carry on without reading an empty optional.
  controller::Rotation timer() {
    auto rotation = controller::rotation_of(app->shared().snapshot());
    EXPECT_TRUE(rotation.has_value());
    return rotation.value_or(controller::Rotation{});
  }
};

TEST_F(RotationTest, AStartupTimerMovesTheCharmOnOnceAtStartUnlessPausedOrOnAnotherInterval) {
  struct Case {
    std::string_view every;
    bool paused;
    std::string_view hangs;
  };
  // With lastChange at 1 the hourly and daily timers are long overdue, yet they stay on "a":
  // starting the app moves only a startup timer that is not paused.
  for (const Case& row : {Case{"startup", false, "b"}, Case{"startup", true, "a"},
                          Case{"1h", false, "a"}, Case{"daily", false, "a"}}) {
    SCOPED_TRACE(fmt::format("{} paused={}", row.every, row.paused));
    // The rows share one overlay, so what the previous app showed has to be cleared or it could
    // satisfy the check on the shown charm.
    overlay = {};
    desktop.icon = false;
    start_with("a", fmt::format(R"({{"source": "allMine", "every": "{}", "paused": {},
                                    "lastChange": 1}})",
                                row.every, row.paused));
    EXPECT_EQ(current(), row.hangs);
    EXPECT_EQ(overlay.shown_charm, row.hangs);
    // What was saved is what hangs; a move restarts the interval.
    EXPECT_EQ(saved().find("charm")->as_string(), row.hangs);
    // Only the row that moves gets a new time; the three that stay on "a" keep the 1 they were
    // written with.
    EXPECT_EQ(timer().last_change, row.hangs == "a" ? 1 : kNow);
    app.reset();
  }
}

TEST_F(RotationTest, MovingOnStepsThroughTheMembersInOrderAndWraps) {
  // "gone" does not load, so the members are "b" and "c", and the step after "c" wraps to "b"
  // instead of stopping at a charm that cannot hang.
  start_with("b", R"({"source": "favorites", "every": "1h"})", R"(["b", "c", "gone"])");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "c");
  EXPECT_EQ(overlay.shown_charm, "c");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
}

TEST_F(RotationTest, ACharmOutsideTheMembersMovesToTheFirstMember) {
  // The photo charms are "p1" and "p2", so "a" has no place in the list to step from.
  start_with("a", R"({"source": "photos", "every": "1h"})");
  controller::rotate_next(*app, true);
  EXPECT_EQ(current(), "p1");
  // Asked to refresh, the menus are rebuilt and the views told.
  ASSERT_FALSE(desktop.events.empty());
  EXPECT_EQ(desktop.events.back().first, "charms-changed");
}

TEST_F(RotationTest, ShuffleNeverHangsTheCurrentCharmAgain) {
  start_with("a", R"({"source": "allMine", "every": "1h", "shuffle": true})");
  // The pick is random, so one round could pass by luck; twenty in a row make a repeat likely to
  // show.
  for (int i = 0; i < 20; ++i) {
    std::string before = current();
    controller::rotate_next(*app, false);
    EXPECT_NE(current(), before);
  }
}

TEST_F(RotationTest, ALoneMemberStaysAndIsHungWhenSomethingElseHangs) {
  start_with("b", R"({"source": "favorites", "every": "1h", "lastChange": 5})", R"(["b"])");
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "b");
  // Nothing was changed, so the interval is not restarted and the 5 stays.
  EXPECT_EQ(timer().last_change, 5);
  // "c" is not a favourite, so selecting it also pauses the timer; the explicit request below
  // still brings "b" back.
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
  // The clock moves on a minute so that a rewritten time would be visible. Pausing leaves
  // last_change at kNow, not kNow + 60.
  app->options.unix_time = [] { return kNow + 60; };
  ASSERT_TRUE(controller::select_charm(*app, "a"));
  EXPECT_TRUE(timer().paused);
  EXPECT_EQ(timer().last_change, kNow);
  // Choosing a member again does not resume it.
  ASSERT_TRUE(controller::select_charm(*app, "p1"));
  EXPECT_TRUE(timer().paused);
  // The timer's other keys survive the writes.
  json::Value state = saved();
  // The pointer refers into the parsed value, which is why that value is held in a named variable
  // for the checks below.
  const json::Value* stored = state.find("rotation");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->find("source")->as_string(), "photos");
  EXPECT_EQ(stored->find("every")->as_string(), "1h");
}

TEST_F(RotationTest, TheTickMovesOnOnlyWhenDueShownAndNotHeld) {
  struct Case {
    std::string_view name;
    std::int64_t elapsed;
    bool visible;
    bool held;
    bool paused;
    std::string_view hangs;
  };
  // An hourly interval is due at exactly 3600 seconds, not at 3599. The other rows are old enough
  // to be due and each is stopped by one condition alone.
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
    // Set after the start, because the overlay was replaced with a fresh one above. The timer is
    // hourly, so the start itself has not moved the charm.
    overlay.is_visible = row.visible;
    overlay.is_held = row.held;
    controller::rotation_tick(*app);
    EXPECT_EQ(current(), row.hangs);
    app.reset();
  }
}

TEST(RotationRules, IntervalsDailyAndTheClockGoingBack) {
  controller::Rotation daily;
  daily.every = controller::RotationEvery::daily;
  const std::int64_t offset = 5 * 3600 + 1800;  // UTC+05:30
  // 23:59 local on one day, then 00:00 and 23:59:59 of the local days around it.
  const std::int64_t late = 20'000 * 86'400 + 23 * 3600 + 59 * 60 - offset;
  // Subtracting the offset turns local time into UTC: 1,728,086,340 - 19,800 = 1,728,066,540.
  // Sixty seconds later the local date changes and the timer is due, so daily goes by calendar
  // day, not by 24 hours passed.
  daily.last_change = late;
  EXPECT_FALSE(controller::is_due(daily, late + 59, offset));
  EXPECT_TRUE(controller::is_due(daily, late + 60, offset));

  controller::Rotation quarter;
  quarter.every = controller::RotationEvery::minutes_15;
  quarter.last_change = kNow;
  EXPECT_FALSE(controller::is_due(quarter, kNow + 899, 0));
  EXPECT_TRUE(controller::is_due(quarter, kNow + 900, 0));
  // A last change that lies in the future, as after the clock is set back, counts as due;
  // otherwise the timer would wait until the clock caught up.
  EXPECT_TRUE(controller::is_due(quarter, kNow - 1, 0));
  quarter.paused = true;
  quarter.last_change.reset();
  // Paused wins even when no last change is recorded.
  EXPECT_FALSE(controller::is_due(quarter, kNow, 0));
}

TEST_F(RotationTest, CyclingStepsThroughARunningTimersMembersElseTheFavourites) {
  start_with("p1", R"({"source": "photos", "every": "1h"})", R"(["b", "c"])");
  controller::cycle_charm(*app, 1);
  EXPECT_EQ(current(), "p2");
  controller::cycle_charm(*app, 1);
  EXPECT_EQ(current(), "p1");
  app.reset();

  // Once paused, the timer's photos no longer count and the favourites are used. "p1" is not among
  // them, so a step back lands on the last one, "c".
  start_with("p1", R"({"source": "photos", "every": "1h", "paused": true})", R"(["b", "c"])");
  controller::cycle_charm(*app, -1);
  EXPECT_EQ(current(), "c");
}

TEST_F(RotationTest, StatusNamesTheSourceCountsMembersAndPlansTheNextChange) {
  start_with(
      "b",
      fmt::format(R"({{"source": "favorites", "every": "1h", "lastChange": {}}})", kNow - 7200),
      R"(["b", "c"])");
  // The last change plus an hour is kNow - 3600, already past, so the status reports kNow as the
  // next change. The whole text is compared, which fixes the key order too.
  auto status = commands::invoke(*app, "rotation_status", json::Object{});
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(json::write_compact(*status),
            fmt::format(R"({{"source":"favorites","pack":"","packName":"My favourites",)"
                        R"("times":[],"members":2,"every":"1h","shuffle":false,"paused":false,)"
                        R"("nextChange":{}}})",
                        kNow));
}

TEST_F(RotationTest, APackTimerReportsItsPackAndNothingOnceThePackIsGone) {
  swaylet_core::packs::CatalogPack pack;
  pack.id = "spring";
  pack.name = "Spring";
  // "gone" does not load, so the pack counts two members. The times are deliberately not in clock
  // order.
  pack.charms = {"c", "gone", "a"};
  pack.times = {{"a", "20:00"}, {"c", "08:00"}};
  swaylet_core::packs::set({pack});
  // Asked at 21:00 UTC, a table of 08:00 and 20:00 next changes at 08:00 tomorrow.
  const std::int64_t nine_pm = 20'000 * 86'400 + 21 * 3600;
  // Given to the fixture's options before the start; once an app runs, its own copy under
  // app->options is the one to change.
  options.unix_time = [nine_pm] { return nine_pm; };
  start_with("a", R"({"source": "pack", "pack": "spring", "every": "times"})");
  auto status = controller::rotation_status(*app);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->pack_name, "Spring");
  EXPECT_EQ(status->members, 2u);
  EXPECT_EQ(status->times.size(), 2u);
  // Both times have passed on day 20,000, so the earliest slot of day 20,001 is taken:
  // 1,728,086,400 + 28,800 = 1,728,115,200.
  EXPECT_EQ(status->next_change, 20'001 * 86'400 + 8 * 3600);
  // "c" is both the member after "a" once the list wraps and the charm of the coming 08:00 slot.
  controller::rotate_next(*app, false);
  EXPECT_EQ(current(), "c");

  swaylet_core::packs::set({});
  // The stored timer still names the pack, but without the pack there is nothing to report; the
  // command answers with a JSON null, not an error.
  EXPECT_FALSE(controller::rotation_status(*app).has_value());
  auto reply = commands::invoke(*app, "rotation_status", json::Object{});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->is_null());
}

TEST_F(RotationTest, NoTimerOrAnUnreadableOneChangesNothing) {
  // An interval name that is not recognised is treated like no timer at all, and the rest of the
  // state still loads, so "a" hangs.
  for (std::string_view stored : {"null", R"({"every": "fortnightly"})"}) {
    SCOPED_TRACE(stored);
    start_with("a", stored);
    controller::rotate_next(*app, false);
    controller::rotation_tick(*app);
    EXPECT_EQ(current(), "a");
    EXPECT_FALSE(controller::rotation_status(*app).has_value());
    app.reset();
  }
}

TEST_F(RotationTest, PausingResumingAndStoppingThroughTheCommands) {
  start_with("a", R"({"source": "allMine", "every": "1h", "lastChange": 5, "shuffle": true})");
  // These commands answer with null on success; the name is printed so a failure tells which call
  // it was.
  auto call = [&](std::string_view name, json::Value args) {
    auto reply = commands::invoke(*app, name, args);
    EXPECT_TRUE(reply.has_value() && reply->is_null()) << name;
  };
  // Events from the start are dropped so that the count below covers the pause alone.
  desktop.events.clear();
  call("rotation_pause", json::Object{json::Member{"paused", {}, true}});
  EXPECT_TRUE(timer().paused);
  EXPECT_EQ(timer().last_change, 5);
  EXPECT_EQ(desktop.events.size(), 1u);
  // A resumed timer waits a whole interval from now.
  call("rotation_pause", json::Object{json::Member{"paused", {}, false}});
  EXPECT_FALSE(timer().paused);
  EXPECT_EQ(timer().last_change, kNow);
  EXPECT_TRUE(timer().shuffle);
  call("rotation_next", json::Object{});
  // The timer shuffles, so which charm comes is open; only a repeat of "a" is ruled out.
  EXPECT_NE(current(), "a");
  call("rotation_stop", json::Object{});
  EXPECT_TRUE(saved().find("rotation")->is_null());
  // Without a timer pausing does nothing at all; stopping still saves and refreshes.
  desktop.events.clear();
  call("rotation_pause", json::Object{json::Member{"paused", {}, true}});
  EXPECT_TRUE(desktop.events.empty());
  call("rotation_stop", json::Object{});
  EXPECT_EQ(desktop.events.size(), 1u);
  // A missing argument is refused with an error that names the key, rather than read as false.
  auto refused = commands::invoke(*app, "rotation_pause", json::Object{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "command rotation_pause missing required key paused");
}

}  // namespace

/*
 * Drives the festival countdown tag one tick at a time and checks the exact window calls, the
 * payload a view receives and the delay until the next tick. The fixture sets the process-wide
 * features and festivals, starts an App and hangs the charm in the middle of the display. Its
 * clock is a plain value that the tests move by hand. The tag's placement is also checked on its
 * own, as a function of a point and a list of displays.
 */
#include "greetings/countdown.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "running_app.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/festivals.hpp"

namespace {

namespace controller = swaylet_desktop::controller;
namespace commands = swaylet_desktop::commands;
namespace features = swaylet_core::features;
namespace festivals = swaylet_core::festivals;
namespace json = swaylet_core::json;
using controller::CountdownPlace;
using swaylet_core::display::DisplayInfo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int64_t kToday = 20'602;  // 2026-05-29 in UTC, the fixture's zone

// Turns a count of days since 1970-01-01 into the calendar's date form: 20605 gives 2026-06-01.
std::string date_of(std::int64_t day) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// The default emoji has a space on either side, which must be gone from the payload.
json::Value festival(std::string id, std::string name, std::int64_t day,
                     std::string emoji = " 🪔 ") {
  return json::Object{{"id", {}, std::move(id)},
                      {"name", {}, std::move(name)},
                      {"emoji", {}, std::move(emoji)},
                      {"date", {}, date_of(day)}};
}

class CountdownTick : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    // Ten in the morning, far enough from midnight that a few minutes of ticks stay within the
    // day.
    unix_time = kToday * 86'400 + 10 * 3600;
    options.periods.second = std::chrono::seconds(1);
    // Features and festivals belong to the process and not to the App, so they are set before the
    // start and emptied again in TearDown for the tests that follow.
    features::set_from({{"greetings", json::Value(true)}});
    festivals::set_from({festival("diwali", "Diwali", kToday + 3)});
    start();
    // The expected x of 480 rests on this: the middle at 640 less half of the tag's width of 320.
    app->shared().with_state([](controller::AppState& s) { s.placement.x_fraction = 0.5f; });
  }
  void TearDown() override {
    festivals::set_from({});
    features::set_from({});
    RunningApp::TearDown();
  }

  // The window calls of one tick, from a clean record.
  std::vector<std::string> tick() {
    desktop.window_calls.clear();
    // Runs the tick on the test's own thread instead of waiting for the timer to post one.
    next_tick = controller::countdown_tick(*app);
    return desktop.window_calls;
  }
  // Asks the way a view does when it loads; the answer is a JSON null while no tag shows.
  json::Value current() {
    auto reply = commands::invoke(*app, "current_countdown", json::Object{});
    EXPECT_TRUE(reply.has_value());
    return reply ? *reply : json::Value();
  }
  // Changes the settings in memory without saving them; the test that needs a saved change calls
  // save_state itself.
  void with_greetings(const std::function<void(swaylet_core::greetings::Greetings&)>& change) {
    app->shared().with_state([&](controller::AppState& s) { change(s.greetings); });
  }
  // How long until the next tick, as the last one answered.
  std::chrono::milliseconds next_tick{};
};

using namespace std::chrono_literals;

// The charm hangs at x 640 of the 1280-pixel display and its bottom at
// y 129.16 (size 50 × 1.4, cord 100 × 0.5 × √1.4): the tag is centred under
// it, two points lower.
constexpr const char* kPayload = R"({"name":"Diwali","emoji":"🪔","date":"2026-06-01"})";

TEST_F(CountdownTick, FirstShowingBuildsPlacesFeedsAndShowsAClickThroughTag) {
  EXPECT_EQ(json::write_compact(current()), "null");
  // The window is placed and fed before it is shown, so it does not appear empty or in the wrong
  // spot first. Click-through is asked for after the creation and again after the show. The y of
  // 131 is 129.16 plus 2, rounded.
  EXPECT_THAT(tick(),
              ElementsAre("create index.html?page=countdown", "click-through countdown",
                          "move countdown 480 131", std::string("countdown countdown ") + kPayload,
                          "show countdown", "click-through countdown"));
  const swaylet_desktop::WindowRequest& made = desktop.windows.at("countdown");
  EXPECT_EQ(made.title, "Swaylet");
  EXPECT_EQ(made.width, 320);
  EXPECT_EQ(made.height, 80);
  // With both of these off, the tag does not take the keyboard from the window in use.
  EXPECT_FALSE(made.focusable);
  EXPECT_FALSE(made.focused);
  EXPECT_TRUE(made.sticky);
  EXPECT_TRUE(made.transparent);
  EXPECT_TRUE(made.shaped);
  EXPECT_FALSE(made.decorated);
  EXPECT_TRUE(made.always_on_top);
  // The capture preference is on by default.
  EXPECT_THAT(desktop.protections, ElementsAre(std::pair<std::string, bool>("countdown", true)));
  // Sent to the tag alone, and answered to a view that mounts late.
  EXPECT_THAT(desktop.event_names(), IsEmpty());
  EXPECT_EQ(json::write_compact(current()), kPayload);
}

TEST_F(CountdownTick, AnUnchangedTagCostsNoWindowCall) {
  tick();
  // Place and payload are compared with those of the last tick, and equal ones are not sent again.
  EXPECT_THAT(tick(), IsEmpty());
  EXPECT_THAT(tick(), IsEmpty());
}

TEST_F(CountdownTick, ANearerFestivalSendsOneEventAndBuildsNothing) {
  tick();
  // Holi is one day away and Diwali three, so the nearer one takes over the tag. The charm has not
  // moved, which leaves the payload as the one thing to send.
  festivals::set_from(
      {festival("diwali", "Diwali", kToday + 3), festival("holi", "Holi", kToday + 1, "")});
  EXPECT_THAT(tick(),
              ElementsAre(R"(countdown countdown {"name":"Holi","emoji":"","date":"2026-05-30"})"));
  EXPECT_THAT(tick(), IsEmpty());
}

TEST_F(CountdownTick, AMovedCharmMovesTheTagOnce) {
  tick();
  // A quarter of 1280 is 320, less half of the tag's width gives x 160; the height stays the same.
  app->shared().with_state([](controller::AppState& s) { s.placement.x_fraction = 0.25f; });
  EXPECT_THAT(tick(), ElementsAre("move countdown 160 131"));
  EXPECT_THAT(tick(), IsEmpty());
}

// Each reason to hide, in the tick's order: a showing tag hides at once,
// and one that never showed asks nothing of the window.
TEST_F(CountdownTick, EachConditionHidesTheTagAndAHiddenTagStaysQuiet) {
  // Whether the hidden tag rests (looked at again only at a change or after
  // a minute) or waits to show again at the next second.
  enum Next { rests, waits };
  struct Case {
    const char* name;
    std::function<void()> apply;
    std::function<void()> undo;
    Next next;
  };
  // Diwali lies three days ahead, so a reach of two days drops it, and four days later it is over.
  // The "switch off" case leaves the greetings feature on and turns off the countdown alone. An
  // undo has to restore its condition fully, because the cases share one App.
  const std::vector<Case> cases = {
      {"festivals off", [&] { with_greetings([](auto& g) { g.festivals = false; }); },
       [&] { with_greetings([](auto& g) { g.festivals = true; }); }, rests},
      {"tag off", [&] { with_greetings([](auto& g) { g.festival_tag = false; }); },
       [&] { with_greetings([](auto& g) { g.festival_tag = true; }); }, rests},
      {"switch off",
       [] {
         features::set_from(
             {{"greetings", json::Value(true)}, {"greetings.countdown", json::Value(false)}});
       },
       [] {
         features::set_from({{"greetings", json::Value(true)}});
       },
       rests},
      {"charm hidden", [&] { overlay.is_visible = false; }, [&] { overlay.is_visible = true; },
       waits},
      {"charm held", [&] { overlay.is_held = true; }, [&] { overlay.is_held = false; }, waits},
      {"full screen", [&] { overlay.full_screen_hidden = true; },
       [&] { overlay.full_screen_hidden = false; }, waits},
      {"bubble up",
       [&] {
         // The fake keeps its windows and their visibility in separate records, so the bubble is
         // entered in both.
         desktop.windows["saying"] = {};
         desktop.visible_windows.insert("saying");
       },
       [&] { desktop.visible_windows.erase("saying"); }, waits},
      {"festival too far", [&] { with_greetings([](auto& g) { g.festival_days = 2; }); },
       [&] { with_greetings([](auto& g) { g.festival_days = 14; }); }, rests},
      {"day after", [&] { unix_time += 4 * 86'400; }, [&] { unix_time -= 4 * 86'400; }, rests},
      {"no display", [&] { desktop.display_list.clear(); },
       [&] { desktop.display_list = {test_support::fixture_display()}; }, waits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the tag up for the first case; later ones find it showing already, as the undo before
    // them left it.
    tick();
    ASSERT_TRUE(desktop.window_visible("countdown"));
    c.apply();
    // The window is hidden but kept, which is why showing it again further down needs no create
    // call.
    EXPECT_THAT(tick(), ElementsAre("hide countdown"));
    EXPECT_EQ(json::write_compact(current()), "null");
    EXPECT_THAT(tick(), IsEmpty());
    // What the overlay or the desktop reports can change without anything being saved, so those
    // cases are looked at each second, while the others can rest.
    if (c.next == rests)
      EXPECT_EQ(next_tick, controller::kCountdownRestingRecheck);
    else
      EXPECT_EQ(next_tick, 1s);
    c.undo();
    // Shown again, with the payload again for a view that kept none.
    EXPECT_THAT(tick(), ElementsAre("move countdown 480 131",
                                    std::string("countdown countdown ") + kPayload,
                                    "show countdown", "click-through countdown"));
    // The tag that shows follows the charm each second.
    EXPECT_EQ(next_tick, 1s);
  }
}

// No festival in reach: the tick comes back at the day's end, when one may
// come into reach, or after a minute at most; a saved change at once.
TEST_F(CountdownTick, ARestingTagIsLookedAtAgainAtTheDaysEndOrAChange) {
  // Diwali is three days off, so a reach of two leaves no festival to show and the tag rests.
  with_greetings([](auto& g) { g.festival_days = 2; });
  // Twenty seconds before midnight, where the day's end comes sooner than the minute.
  unix_time = (kToday + 1) * 86'400 - 20;
  tick();
  EXPECT_EQ(next_tick, 20s);
  // The day has fourteen hours left, so the minute is the shorter wait.
  unix_time = kToday * 86'400 + 10 * 3600;
  tick();
  EXPECT_EQ(next_tick, 60s);

  // The application's own ticks, run as the timer thread posts them, until
  // the tag rests; then a saved change asks for a tick at once.
  const auto resting = [this] {
    // Thirty seconds lies between the one second of a tag that waits and the minute of one that
    // rests, so a slow machine does not blur the two.
    const auto next = app->schedules.countdown.next();
    return next && *next > std::chrono::steady_clock::now() + 30s;
  };
  // The bound on the rounds makes a tag that never comes to rest fail the assertion below instead
  // of looping for ever.
  for (int waited = 0; waited < 60'000 && !resting(); ++waited) {
    std::this_thread::sleep_for(1ms);
    desktop.run_posted();
  }
  ASSERT_TRUE(resting());
  controller::save_state(*app);
  EXPECT_FALSE(resting());
}

TEST_F(CountdownTick, TheDayItselfStillShows) {
  // Three days and thirteen hours after ten in the morning is 23:00 on 1 June, the last hour of
  // the festival's own day.
  unix_time += 3 * 86'400 + 13 * 3600;
  tick();
  EXPECT_EQ(json::write_compact(current()), kPayload);
}

// The zone's offset is read only when the festival is worked out again.
TEST_F(CountdownTick, EachSecondOnlyCountsDownUntilTheCalendarTheDayOrTheSettingsChange) {
  int worked_out = 0;
  app->options.utc_offset = [&] {
    ++worked_out;
    return utc_offset;
  };
  const auto seconds = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ++unix_time;
      tick();
    }
  };
  seconds(120);
  // The 120 ticks stay within one day and nothing else changes, so the first calculation serves
  // them all.
  EXPECT_EQ(worked_out, 1);
  EXPECT_EQ(json::write_compact(current()), kPayload);

  struct Change {
    const char* name;
    std::function<void()> apply;
    const char* payload;  // null: the tag hides
  };
  // The changes build on one another. Holi falls on 31 May, two days ahead: a reach of one day
  // hides it and seven days bring it back. Another country gives the same payload but is worked
  // out again all the same. Moving to 1 June passes the festival, and setting the clock back must
  // count as a new day too, or the tag would stay hidden.
  const Change changes[] = {
      {"a new calendar", [] { festivals::set_from({festival("holi", "Holi", kToday + 2, "")}); },
       R"({"name":"Holi","emoji":"","date":"2026-05-31"})"},
      {"a shorter window", [&] { with_greetings([](auto& g) { g.festival_days = 1; }); }, nullptr},
      {"a longer one", [&] { with_greetings([](auto& g) { g.festival_days = 7; }); },
       R"({"name":"Holi","emoji":"","date":"2026-05-31"})"},
      {"another country", [&] { with_greetings([](auto& g) { g.festival_country = "IN"; }); },
       R"({"name":"Holi","emoji":"","date":"2026-05-31"})"},
      {"the next day", [&] { unix_time = (kToday + 3) * 86'400; }, nullptr},
      {"the clock set back", [&] { unix_time = kToday * 86'400 + 10 * 3600; },
       R"({"name":"Holi","emoji":"","date":"2026-05-31"})"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const int before = worked_out;
    change.apply();
    tick();
    EXPECT_EQ(worked_out, before + 1);
    EXPECT_EQ(json::write_compact(current()), change.payload ? change.payload : "null");
    // Half a minute of further ticks must live on the result that the change produced.
    seconds(30);
    EXPECT_EQ(worked_out, before + 1);
  }
}

TEST_F(CountdownTick, AFailedCreationIsRetriedEachTickAndWrittenOnce) {
  desktop.refuse_window = "no display connection";
  ::testing::internal::CaptureStderr();
  // A failed creation ends the tick, so no move, payload or show follows for a window that does
  // not exist.
  EXPECT_THAT(tick(), ElementsAre("create index.html?page=countdown"));
  EXPECT_THAT(tick(), ElementsAre("create index.html?page=countdown"));
  desktop.refuse_window = "out of memory";
  tick();
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Three ticks failed but two lines were written: the same reason again is kept quiet, and a
  // different one is reported.
  EXPECT_EQ(said,
            "[swaylet] could not open the countdown: no display connection\n"
            "[swaylet] could not open the countdown: out of memory\n");
  EXPECT_EQ(json::write_compact(current()), "null");
  // Nothing else is reset here, so the next tick has to recover by itself.
  desktop.refuse_window.clear();
  tick();
  EXPECT_TRUE(desktop.window_visible("countdown"));
}

DisplayInfo display(double x, double y, double width, double height, double scale) {
  DisplayInfo info;
  info.frame = {x, y, width, height};
  // A panel of 30 pixels at the top and a dock of 40 at the bottom.
  info.visible_frame = {x, y + 30, width, height - 70};
  info.scale = scale;
  return info;
}

TEST(CountdownPlace, HangsUnderThePointInsideTheVisibleFrame) {
  // The second display begins at x 1280 and has scale 2, so the tag of 320 by 80 covers 640 by 160
  // pixels there.
  const std::vector<DisplayInfo> two = {display(0, 0, 1280, 800, 1),
                                        display(1280, 0, 2560, 1600, 2)};
  struct Case {
    const char* name;
    controller::ScreenPoint point;
    CountdownPlace expected;
  };
  // The wanted spot is half the tag's width left of the point and two points below it, both times
  // the scale, rounded and then kept inside the visible frame. For 640 and 130.4 that is 480 and
  // 132.4, so 132; 480.5 and 132.5 become 481 and 133. The first display's visible frame ends at
  // 760, so y is at most 680 there. A point on no display is not limited at all.
  const Case cases[] = {
      {"centred, two points below", {640, 130.4, 1}, {480, 132}},
      {"halves away from zero", {640.5, 130.5, 1}, {481, 133}},
      {"right edge", {1270, 200, 1}, {1280 - 320, 202}},
      {"left edge", {10, 200, 1}, {0, 202}},
      {"bottom edge", {640, 750, 1}, {480, 760 - 80}},
      {"just above the frame still counts", {640, -1, 1}, {480, 30}},
      {"scale 2: a 640 × 160 box", {3800, 1500, 2}, {1280 + 2560 - 640, 1560 - 160}},
      {"scale below 1 counts as 1", {640, 100, 0.5}, {480, 102}},
      {"second display by its frame", {1290, 10, 2}, {1280, 30}},
      {"outside every display: as wanted", {-500, 2000, 1}, {-660, 2002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controller::place_countdown(c.point, two), c.expected);
  }
}

TEST(CountdownPlace, AFrameSmallerThanTheTagKeepsItAtTheLeftAndTop) {
  const std::vector<DisplayInfo> tiny = {display(100, 0, 200, 90, 1)};
  // The visible frame is 200 by 20, smaller than the tag both ways. The wanted spot is -10 and 42,
  // and fitting the right and bottom edges would need -20 and -30, so the left edge at 100 and the
  // top at 30 must win.
  EXPECT_EQ(controller::place_countdown({150, 40, 1}, tiny), (CountdownPlace{100, 30}));
}

}  // namespace

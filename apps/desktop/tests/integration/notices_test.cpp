/*
 * Drives the notices tick by hand against a fake desktop and overlay, covering the step-aside tip
 * that shows once and the news notification that comes at most once per local day. A test sets
 * fixture fields, calls tick, then reads what was shown and what the preferences remember. Two
 * clocks matter: wall time plus the UTC offset decides the day, while monotonic seconds space the
 * news checks a minute apart, so a test has to move the right one. The banner list and the clock
 * charm's state are reached without the app, so they are reset by hand around the tests that use
 * them.
 */
#include "integration/notices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "clock/clock_charm.hpp"
#include "running_app.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/banners.hpp"

namespace {

namespace notices = swaylet_desktop::notices;
namespace clock_charm = swaylet_desktop::clock_charm;
using namespace std::chrono_literals;
namespace banners = swaylet_core::banners;
namespace json = swaylet_core::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Notification = std::pair<std::string, std::string>;

// 2026-05-28 20:26:40 UTC: already 2026-05-29 at the fixture's +05:30.
constexpr std::int64_t kNow = 1'780'000'000;
// Seconds east of UTC, 5.5 * 3600. At kNow, 73,600 s of the UTC day have passed; adding 19,800
// gives 93,400, which is 7,000 s into the next day, or 01:56:40 local. A day number taken from UTC
// alone would be one too low.
constexpr std::int64_t kIndia = 19'800;
// The next local midnight, 2026-05-30 00:00 at +05:30.
constexpr std::int64_t kLocalMidnight = 1'780'079'400;

// Builds one news banner as the JSON the catalogue would hold. The id is also put in the title, so
// a notification's title tells which banner was picked. The end date lies after every day these
// tests reach, so no banner drops out by expiring.
json::Value banner(std::string id, std::string starts, bool notify, std::string text = "Fresh.",
                   json::Array countries = {}) {
  json::Object element{{"id", {}, id},
                       {"kind", {}, "charms"},
                       {"title", {}, "News " + id},
                       {"text", {}, std::move(text)},
                       {"button", {}, "Open"},
                       {"target", {}, "none"},
                       {"targetId", {}, ""},
                       {"pictures", {}, json::Array{}},
                       {"starts", {}, std::move(starts)},
                       {"ends", {}, "2026-06-30"},
                       {"notify", {}, notify}};
  // The key is left out when there is no country, which stands for a banner that is not limited to
  // some countries.
  if (!countries.empty())
    element.push_back({"countries", {}, std::move(countries)});
  return element;
}

// Fixture for the tick. The base class supplies the fake desktop, overlay and app; this one adds a
// bubble that records instead of drawing and a monotonic clock that moves only when a test moves
// it.
class NoticesTick : public test_support::RunningApp {
 protected:
  // The base runs first so that the times set here are the ones that stay. The app does not exist
  // until a test calls start(), which leaves room to change options or banners before it.
  void SetUp() override {
    RunningApp::SetUp();
    unix_time = kNow;
    utc_offset = kIndia;
  }
  void TearDown() override {
    // The banners are not part of the app, so without this a later test in the same process would
    // still see them.
    banners::set_from({});
    RunningApp::TearDown();
  }

  // A bubble that can show unless told otherwise, and what it was asked.
  swaylet_desktop::saying::Bubble bubble() {
    swaylet_desktop::saying::Bubble b;
    // Read at the time of the call, so a test can flip bubble_ready after the ticker was made.
    b.can_show = [this](auto&) { return bubble_ready; };
    b.show = [this](auto&, const swaylet_desktop::TapAt&,
                    const swaylet_core::manifest::CharmMessage& message,
                    const std::optional<swaylet_core::manifest::MessageStyle>& style,
                    std::optional<swaylet_desktop::saying::Festive> festive,
                    std::optional<swaylet_desktop::saying::Clock> clock,
                    std::chrono::seconds seconds) {
      EXPECT_FALSE(style || festive || clock) << "a plain saying card";
      // Flattens a message to "text / note / seconds", with " +label" added if it carries a label,
      // so one string comparison also catches a wrong duration or an unwanted label.
      bubbles.push_back(message.text + " / " + message.note.value_or("") + " / " +
                        std::to_string(seconds.count()) + "s" + (message.label ? " +label" : ""));
    };
    return b;
  }
  // Makes a ticker that remembers nothing, as after a launch. It replaces the previous one, so a
  // reference from an earlier call dangles afterwards. Its callbacks point into the fixture, which
  // owns it.
  notices::Notices& make_notices() {
    ticker = std::make_unique<notices::Notices>(bubble(), [this] { return monotonic; });
    return *ticker;
  }
  // A copy of the app's preferences at this moment; call it again after a tick to see changes.
  swaylet_core::settings::Preferences saved_preferences() {
    return app->shared().snapshot().preferences;
  }

  bool bubble_ready = true;
  std::vector<std::string> bubbles;
  // Seconds, unrelated to unix_time. Moving one does not move the other.
  double monotonic = 1000.0;
  std::unique_ptr<notices::Notices> ticker;
};

// In the recorder's format: text, note, then the 15 seconds it stays up. There is no " +label" at
// the end, so a label on the tip would fail the comparison.
const std::string kTip =
    "Hold Ctrl to touch your charm / It fades when the cursor comes near, so you can click what's "
    "behind it. Change this in Settings \u2192 Behaviour. / 15s";

TEST_F(NoticesTick, TheStepAsideTipShowsOnceAtTheFirstFadeAside) {
  start();
  auto& tick = make_notices();
  tick.tick(*app);
  EXPECT_THAT(bubbles, IsEmpty());

  // Stands for the overlay reporting a fade; the tick takes the flag and clears it.
  overlay.stepped_aside = true;
  tick.tick(*app);
  EXPECT_THAT(bubbles, ElementsAre(kTip));
  EXPECT_FALSE(overlay.stepped_aside);
  EXPECT_TRUE(saved_preferences().step_aside_tip_shown);

  // The flag is cleared even when the tip has already been shown. Otherwise it would stay set and
  // be looked at again on each later tick.
  overlay.stepped_aside = true;
  tick.tick(*app);
  EXPECT_EQ(bubbles.size(), 1u);
  EXPECT_FALSE(overlay.stepped_aside);

  // Also after a restart.
  app.reset();
  start();
  // Both the app and the ticker are new here, so only the saved preference can hold the tip back.
  auto& again = make_notices();
  overlay.stepped_aside = true;
  again.tick(*app);
  EXPECT_EQ(bubbles.size(), 1u);
}

// Waits for `done` on a busy machine, running what other threads posted.
bool eventually(test_support::FakeDesktop& desktop, const std::function<bool()>& done) {
  // Up to 60,000 rounds of at least 1 ms, so it gives up after a minute or somewhat more. Posted
  // work runs before each check, because `done` may depend on it, and this thread is the one that
  // has to run it.
  for (int waited = 0; waited < 60'000; ++waited) {
    desktop.run_posted();
    if (done())
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// The value tick returns is the wait until the next one. It is worked out anew on each call from
// the charm that hangs now, so changing the charm changes the very next answer.
TEST_F(NoticesTick, TheTickComesEachPeriodOnlyWhileAClockCharmHangs) {
  // Starts from an empty alarm and timer state, since one left by another test could alter the
  // wait. It is emptied again at the end for the tests that follow.
  clock_charm::clock_lock().state = {};
  start();
  auto& tick = make_notices();
  EXPECT_EQ(tick.tick(*app), 60s) << "the star: the news check's minute";
  overlay.shown_charm = "clock";
  EXPECT_EQ(tick.tick(*app), app->options.periods.notices);
  // Asked twice to show that the short period stays while the clock hangs and is not a one-time
  // wake-up.
  EXPECT_EQ(tick.tick(*app), app->options.periods.notices);
  overlay.shown_charm = "lucky-star";
  EXPECT_EQ(tick.tick(*app), 60s);
  clock_charm::clock_lock().state = {};
}

// At rest the tick is not due for a minute, yet the tip shows a notices
// period after the fade.
TEST_F(NoticesTick, TheCharmsFadeAsideBringsTheTickWithinItsPeriod) {
  clock_charm::clock_lock().state = {};
  // Set before start(), so the app runs with it. At 50 ms it is far from the resting minute, and
  // the two cannot be confused.
  options.periods.notices = std::chrono::milliseconds(50);
  start();
  const auto resting = [this] {
    const auto next = app->schedules.notices.next();
    // Thirty seconds lies between both waits: a tick due in up to 60 s counts as resting, one due
    // in 50 ms does not. With nothing scheduled the answer is false as well.
    return next && *next > std::chrono::steady_clock::now() + 30s;
  };
  ASSERT_TRUE(eventually(desktop, resting));
  overlay.stepped_aside = true;
  // Calling an empty std::function would throw, so the test stops here if the app did not hook
  // itself up.
  ASSERT_TRUE(overlay.on_stepped_aside);
  overlay.on_stepped_aside();
  // Checked before any posted work runs, so the callback itself has to have moved the tick
  // forward.
  EXPECT_FALSE(resting());
  EXPECT_TRUE(eventually(desktop, [this] { return saved_preferences().step_aside_tip_shown; }));
  clock_charm::clock_lock().state = {};
}

TEST_F(NoticesTick, TheTipWaitsWhileItCannotBeSeen) {
  start();
  auto& tick = make_notices();
  // No bubble yet, then no point under the charm: the tip stays pending.
  bubble_ready = false;
  overlay.stepped_aside = true;
  tick.tick(*app);
  bubble_ready = true;
  // Without a display there is no place to point the bubble at, though the bubble itself is ready.
  desktop.display_list.clear();
  overlay.stepped_aside = true;
  tick.tick(*app);
  EXPECT_THAT(bubbles, IsEmpty());
  EXPECT_FALSE(saved_preferences().step_aside_tip_shown);

  // The flag was taken each time: nothing shows until the next fade aside.
  desktop.display_list = {test_support::fixture_display()};
  tick.tick(*app);
  EXPECT_THAT(bubbles, IsEmpty());
  overlay.stepped_aside = true;
  tick.tick(*app);
  EXPECT_THAT(bubbles, ElementsAre(kTip));
}

TEST_F(NoticesTick, TheAppsOwnBubbleShowsTheTip) {
  start();
  overlay.stepped_aside = true;
  // The free function uses the app's own ticker and real bubble rather than the recording ones, so
  // this covers the wiring between them.
  notices::tick(*app);
  EXPECT_TRUE(saved_preferences().step_aside_tip_shown);
  EXPECT_TRUE(desktop.window_visible("saying"));
  EXPECT_THAT(json::write_compact(swaylet_desktop::saying::current_saying(*app)),
              HasSubstr("Hold Ctrl to touch your charm"));
}

// On a first start the tap that opens the day's lucky line often follows the
// first fade aside: the tip waits for the line to close instead of covering it.
TEST_F(NoticesTick, TheTipLeavesTheDaysLuckyLineShowing) {
  start();
  // Uses the real bubble with the test's clock, because the rule under test is the bubble's own
  // answer to whether it can show.
  notices::Notices tick(swaylet_desktop::saying::app_bubble(), [this] { return monotonic; });
  overlay.on_tap(swaylet_desktop::TapAt{640, 100, 1});
  const json::Value lucky = swaylet_desktop::saying::current_saying(*app);
  ASSERT_TRUE(lucky.find("lucky"));
  overlay.stepped_aside = true;
  tick.tick(*app);
  // The whole value is compared, not just the text, so the line has to be left exactly as it was.
  EXPECT_EQ(swaylet_desktop::saying::current_saying(*app), lucky);
  EXPECT_FALSE(saved_preferences().step_aside_tip_shown);

  // Once the line has closed, the next fade aside shows the tip.
  swaylet_desktop::saying::close_bubble_if_current(*app, "saying", *lucky.find("serial")->as_u64());
  overlay.stepped_aside = true;
  tick.tick(*app);
  EXPECT_TRUE(saved_preferences().step_aside_tip_shown);
  EXPECT_THAT(json::write_compact(swaylet_desktop::saying::current_saying(*app)),
              HasSubstr("Hold Ctrl to touch your charm"));
}

// Walks through four local days. On 29 May "late" wins over "spring" by its later start; "quiet"
// does not ask to notify, "elsewhere" is limited to another country and "tomorrow" has not
// started. On the 30th "tomorrow" is the latest, on the 31st only "spring" is left, and on 1 June
// nothing is.
TEST_F(NoticesTick, OneNewsBannerADayLatestStartFirst) {
  banners::set_from(json::Array{
      banner("spring", "2026-05-01", true),
      banner("late", "2026-05-20", true, "Five <b>new</b> charms & more"),
      banner("quiet", "2026-05-25", false),
      banner("elsewhere", "2026-05-27", true, "Fresh.", json::Array{"MY"}),
      banner("tomorrow", "2026-05-30", true),
  });
  start();
  auto& tick = make_notices();
  tick.tick(*app);
  // The notifier keeps the body literal; here it is the text as it is.
  EXPECT_THAT(desktop.notifications,
              ElementsAre(Notification{"News late",
                                       "Five <b>new</b> charms & more Open Swaylet "
                                       "from the tray icon to see it."}));
  EXPECT_THAT(saved_preferences().news_notified, ElementsAre("late"));
  // Days since 1970 by local date: 20602 is 29 May, while UTC is still on 20601.
  EXPECT_EQ(saved_preferences().news_notified_day, 20602);

  // Later the same local day: checked again after a minute, but the day is used.
  monotonic += 61;
  unix_time = kLocalMidnight - 1;
  tick.tick(*app);
  EXPECT_EQ(desktop.notifications.size(), 1u);

  // Just after local midnight (the UTC day has not changed) but within the
  // minute of the last check: wait.
  monotonic += 30;
  unix_time = kLocalMidnight;
  tick.tick(*app);
  EXPECT_EQ(desktop.notifications.size(), 1u);
  // Now 60 s after the check at 1061, which is enough. The tick at 1091 was skipped and did not
  // restart the minute, or this one would be only 30 s later and skipped too.
  monotonic += 30;
  tick.tick(*app);
  ASSERT_EQ(desktop.notifications.size(), 2u);
  EXPECT_EQ(desktop.notifications[1].first, "News tomorrow");
  EXPECT_THAT(saved_preferences().news_notified, ElementsAre("late", "tomorrow"));

  // The day after, the one left comes; then there is none to announce.
  monotonic += 60;
  unix_time += 86'400;
  tick.tick(*app);
  ASSERT_EQ(desktop.notifications.size(), 3u);
  EXPECT_EQ(desktop.notifications[2].first, "News spring");
  monotonic += 60;
  unix_time += 86'400;
  tick.tick(*app);
  EXPECT_EQ(desktop.notifications.size(), 3u);
  // Still the 31st: a check that finds nothing to announce does not use up its day.
  EXPECT_EQ(saved_preferences().news_notified_day, 20604);
}

TEST_F(NoticesTick, AnnouncedBannersNeverComeBackAndTheListKeepsTheLastHundred) {
  // "old-0" starts later and would win, but it is already on the list. "fresh" has an empty text,
  // so the body begins with the closing sentence and has no leading space.
  banners::set_from(
      json::Array{banner("old-0", "2026-05-20", true), banner("fresh", "2026-05-01", true, "")});
  start();
  app->shared().with_state([](auto& state) {
    // Fills the list to its limit, oldest first. Adding "fresh" makes 101, so "old-0" falls off
    // the front.
    for (int i = 0; i < 100; ++i)
      state.preferences.news_notified.push_back("old-" + std::to_string(i));
  });
  make_notices().tick(*app);
  EXPECT_THAT(
      desktop.notifications,
      ElementsAre(Notification{"News fresh", "Open Swaylet from the tray icon to see it."}));
  const auto kept = saved_preferences().news_notified;
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), "old-1");
  EXPECT_EQ(kept.back(), "fresh");
}

// A check made with alerts off still starts the minute: at 1000 it finds them off, at 1059 it is
// too early although they are on again. Nothing was sent, so the day number stays 0.
TEST_F(NoticesTick, WithAlertsOffNothingIsSentAndTheCheckWaitsItsMinute) {
  banners::set_from(json::Array{banner("late", "2026-05-20", true)});
  start();
  app->shared().with_state([](auto& state) { state.preferences.new_charm_alerts = false; });
  auto& tick = make_notices();
  tick.tick(*app);
  app->shared().with_state([](auto& state) { state.preferences.new_charm_alerts = true; });
  monotonic += 59;
  tick.tick(*app);
  EXPECT_THAT(desktop.notifications, IsEmpty());
  EXPECT_EQ(saved_preferences().news_notified_day, 0);
  // A clock that went back counts as not a minute later either.
  monotonic -= 100;
  tick.tick(*app);
  EXPECT_THAT(desktop.notifications, IsEmpty());
  // From 959 to 1159, which is more than a minute after the check at 1000.
  monotonic += 200;
  tick.tick(*app);
  EXPECT_EQ(desktop.notifications.size(), 1u);
}

// The banner and the day are stored even if the desktop refuses the notification, so a broken
// server is not asked again each minute.
TEST_F(NoticesTick, AFailedNotificationIsSaidAndStillCounts) {
  banners::set_from(json::Array{banner("late", "2026-05-20", true)});
  start();
  desktop.notify_error = "no notification server";
  ::testing::internal::CaptureStderr();
  make_notices().tick(*app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[swaylet] could not show a notification: no notification server\n");
  EXPECT_THAT(saved_preferences().news_notified, ElementsAre("late"));
  EXPECT_EQ(saved_preferences().news_notified_day, 20602);
}

}  // namespace

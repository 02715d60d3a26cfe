/*
 * Drives SyncRunner and after_catalog_sync through hooks, so no server, clock or desktop is
 * needed. Harness scripts what a sync returns and records what the runner posts and announces;
 * AfterSync does the same for the step that follows on the main thread and keeps a log of the
 * calls in order. Hooks read their owner's fields when called, so a test can change the script
 * between two runs, but the owner has to outlive them. Printed lines are compared too, which is
 * why stderr is captured around the calls.
 */
#include "catalogue/catalog_triggers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace swaylet_desktop::catalog_triggers;
using namespace std::chrono_literals;
using server::SyncOutcome;

// A runner whose sync, clock and desktop are scripted and recorded.
struct Harness {
  // Returned by each sync until a test assigns something else. The default outcome is a success in
  // which nothing changed.
  std::expected<SyncOutcome, std::string> next = SyncOutcome{};
  bool configured = true;
  bool alerts = true;
  Clock::time_point now{};
  int syncs = 0;
  std::vector<bool> fresh_flags;
  std::vector<std::vector<std::string>> posted;
  std::vector<std::pair<std::string, std::string>> notices;
  // If set, notify fails with this text and records no notice.
  std::optional<std::string> notify_error;

  RunnerHooks hooks() {
    RunnerHooks h;
    h.sync = [this](bool fresh) {
      ++syncs;
      fresh_flags.push_back(fresh);
      return next;
    };
    h.configured = [this] { return configured; };
    h.post_after_sync = [this](std::vector<std::string> ids) { posted.push_back(std::move(ids)); };
    h.new_charm_alerts = [this] { return alerts; };
    // Knows a single name. For any other id the runner has to fall back to the id itself, as in
    // "New charm: comet".
    h.charm_name = [](const std::string& id) -> std::optional<std::string> {
      if (id == "moon")
        return "Moon Charm";
      return std::nullopt;
    };
    h.notify = [this](std::string_view title,
                      std::string_view body) -> std::expected<void, std::string> {
      if (notify_error)
        return std::unexpected(*notify_error);
      notices.emplace_back(title, body);
      return {};
    };
    h.now = [this] { return now; };
    return h;
  }
};

// The changed flag decides whether anything is posted: the second case lists a new charm but has
// the flag unset, so it is reported as "no new charms". A notice also needs at least one new charm
// and alerts switched on; a single charm is named in the title, several are counted.
TEST(SyncRunner, LogsNotifiesAndPostsByOutcome) {
  const std::string body = "Open the charm gallery from Swaylet's tray icon to hang it.";
  struct Case {
    const char* name;
    std::expected<SyncOutcome, std::string> outcome;
    bool alerts;
    std::string line;
    bool posted;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"failed", std::unexpected("boom"), true, "[swaylet] charm catalogue sync failed: boom\n",
       false, std::nullopt},
      {"nothing changed", SyncOutcome{{"moon"}, {}, false}, true, "[swaylet] no new charms\n",
       false, std::nullopt},
      {"one new", SyncOutcome{{"moon"}, {"sun"}, true}, true,
       "[swaylet] charm list updated; 1 new\n", true, "New charm: Moon Charm"},
      {"one new that does not load", SyncOutcome{{"comet"}, {}, true}, true,
       "[swaylet] charm list updated; 1 new\n", true, "New charm: comet"},
      {"three new", SyncOutcome{{"a", "b", "c"}, {}, true}, true,
       "[swaylet] charm list updated; 3 new\n", true, "3 new charms"},
      {"three new, alerts off", SyncOutcome{{"a", "b", "c"}, {}, true}, false,
       "[swaylet] charm list updated; 3 new\n", true, std::nullopt},
      {"changed, none new", SyncOutcome{{}, {"sun"}, true}, true,
       "[swaylet] charm list updated; 0 new\n", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.next = c.outcome;
    h.alerts = c.alerts;
    SyncRunner runner(h.hooks());
    testing::internal::CaptureStderr();
    const auto outcome = runner.run(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(h.posted.size(), c.posted ? 1u : 0u);
    if (c.posted) {
      // What is handed on is the list of updated charms, not the new ones: for {"moon"} new and
      // {"sun"} updated it is {"sun"}.
      EXPECT_EQ(h.posted[0], c.outcome->updated_charms);
    }
    if (c.title) {
      ASSERT_EQ(h.notices.size(), 1u);
      EXPECT_EQ(h.notices[0].first, *c.title);
      EXPECT_EQ(h.notices[0].second, body);
    } else {
      EXPECT_TRUE(h.notices.empty());
    }
  }
}

TEST(SyncRunner, AFailedNotificationIsLogged) {
  Harness h;
  h.next = SyncOutcome{{"moon"}, {}, true};
  h.notify_error = "no service";
  SyncRunner runner(h.hooks());
  testing::internal::CaptureStderr();
  // The sync itself went well, so the run still reports success; only the log tells of the failed
  // notice.
  EXPECT_TRUE(runner.run(false));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "[swaylet] could not show a notification: no service\n"),
            std::string::npos);
}

TEST(SyncRunner, GalleryRuleFollowsTheLastFinishedSync) {
  Harness h;
  SyncRunner runner(h.hooks());
  EXPECT_TRUE(runner.gallery_sync_due()) << "before any sync";
  h.next = std::unexpected("offline");
  // Set before the run because the runner notes the time during it. The clock stands still
  // meanwhile, so the sync counts as finished at 1000 s.
  h.now = Clock::time_point(1000s);
  testing::internal::CaptureStderr();
  (void)runner.run(false);  // a failed sync counts too
  testing::internal::GetCapturedStderr();
  // A sync is due once more than 600 s have passed: at 1600 s exactly 600 have, which is not
  // enough, and at 1601 s it is 601. A reading of 900 s gives -100 and is not due.
  const std::pair<std::chrono::seconds, bool> readings[] = {
      {1000s, false}, {1600s, false}, {1601s, true}, {900s, false}};  // 900: clock read earlier
  for (const auto& [at, due] : readings) {
    h.now = Clock::time_point(at);
    EXPECT_EQ(runner.gallery_sync_due(), due) << at.count();
  }
}

TEST(SyncRunner, WithoutAServerNothingSyncsAndItIsSaidOnce) {
  Harness h;
  h.configured = false;
  SyncRunner runner(h.hooks());
  testing::internal::CaptureStderr();
  const auto first = runner.run(false);
  // Goes through the other entry point on purpose. Both calls fail without reaching the sync hook,
  // and they share the one printed line.
  const auto second = runner.check_for_new_charms();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.syncs, 0);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(printed, "[swaylet] no charm server is configured; charms will not sync\n");
}

TEST(SyncRunner, CheckForNewCharmsIsFreshAndAnswersNames) {
  Harness h;
  h.next = SyncOutcome{{"moon", "comet"}, {}, true};
  SyncRunner runner(h.hooks());
  testing::internal::CaptureStderr();
  auto names = runner.check_for_new_charms();
  // The hook reads next at the time of the call, so the same runner gives a new answer without
  // being rebuilt.
  h.next = SyncOutcome{};
  auto none = runner.check_for_new_charms();
  h.next = std::unexpected("Swaylet couldn't connect. Check your internet, or try another Wi-Fi.");
  auto failed = runner.check_for_new_charms();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"Moon Charm", "comet"}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.");
  // Each of the three checks asked for a fresh catalogue, the failed one included, whereas run()
  // passes on the flag it is given.
  EXPECT_EQ(h.fresh_flags, (std::vector<bool>{true, true, true}));
}

TEST(SyncRunner, SyncsNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  // Only two hooks are set. The rest stay at their defaults, which is enough for a sync that
  // changes nothing.
  RunnerHooks hooks;
  hooks.configured = [] { return true; };
  hooks.sync = [&](bool) -> std::expected<SyncOutcome, std::string> {
    // Counts the syncs in progress and keeps the highest number seen. A second sync entering
    // during the sleep would raise it to 2.
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(20ms);
    --inside;
    return SyncOutcome{};
  };
  SyncRunner runner(hooks);
  testing::internal::CaptureStderr();
  {
    // The inner block ends by destroying the vector, which joins all four threads. Only then are
    // the capture ended and the maximum read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] { (void)runner.run(false); });
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(most.load(), 1);
}

TEST(SyncRunner, TheLoopStopsWhenAsked) {
  Harness h;
  SyncRunner runner(h.hooks());
  std::jthread thread([&](std::stop_token stop) { runner.loop(stop); });
  thread.request_stop();
  // Returning from here is the main check, since a loop that ignored the stop request would hang
  // the test. The count of 0 then shows that the loop does not start with a sync of its own.
  thread.join();
  EXPECT_EQ(h.syncs, 0);
}

// What the main thread did after a sync.
struct AfterSync {
  std::optional<std::string> overlay = "moon";  // none: no overlay
  std::optional<std::string> state;
  bool visible = true;
  std::vector<std::string> loadable{"lucky-star", "moon"};
  // The attempt is logged before it is refused, so a failed selection still shows as "select" in
  // the log.
  bool select_fails = false;
  std::vector<std::string> log;

  // The hooks point at this object and append to its log, so they must be taken from the very copy
  // whose log is checked later.
  AfterSyncHooks hooks() {
    AfterSyncHooks h;
    h.overlay_charm = [this] { return overlay; };
    h.state_charm = [this] { return state; };
    h.overlay_visible = [this] { return visible; };
    h.charm_loads = [this](const std::string& id) {
      return std::find(loadable.begin(), loadable.end(), id) != loadable.end();
    };
    h.select_charm = [this](const std::string& id) -> std::expected<void, std::string> {
      log.push_back("select " + id);
      if (select_fails)
        return std::unexpected("unknown");
      return {};
    };
    h.apply_current_charm = [this] { log.push_back("apply"); };
    h.hide_overlay = [this] { log.push_back("hide"); };
    h.refresh_tray = [this] { log.push_back("refresh"); };
    return h;
  }
};

TEST(AfterCatalogSync, ReloadsOrReplacesTheHangingCharm) {
  struct Case {
    const char* name;
    AfterSync scene;
    std::vector<std::string> updated;
    std::vector<std::string> log;
    std::string line;
  };
  AfterSync hidden;
  hidden.visible = false;
  // Only the built-in lucky-star still loads, so moon has to be replaced even though the list of
  // updates is empty.
  AfterSync gone;
  gone.loadable = {"lucky-star"};
  AfterSync gone_hidden = gone;
  gone_hidden.visible = false;
  // Nothing hangs here, so the charm comes from the state. Visibility is off as well, yet no
  // "hide" is expected: there was no overlay to keep hidden.
  AfterSync no_overlay;
  no_overlay.overlay = std::nullopt;
  no_overlay.state = "moon";
  no_overlay.visible = false;
  AfterSync nothing_at_all;
  nothing_at_all.overlay = std::nullopt;
  AfterSync refuses;
  // With the selection refused, neither "apply" nor "hide" follows, although the overlay is
  // hidden; the tray is refreshed all the same.
  refuses.select_fails = true;
  refuses.visible = false;
  const Case cases[] = {
      {"new version of the hanging charm",
       {},
       {"moon"},
       {"select moon", "apply", "refresh"},
       "[swaylet] moon has a new version; reloading it\n"},
      {"other charms updated", {}, {"sun"}, {"refresh"}, ""},
      {"hidden charm stays hidden",
       hidden,
       {"moon"},
       {"select moon", "apply", "hide", "refresh"},
       "[swaylet] moon has a new version; reloading it\n"},
      {"no longer available",
       gone,
       {},
       {"select lucky-star", "apply", "refresh"},
       "[swaylet] moon is no longer available; switching to lucky-star\n"},
      {"no longer available while hidden",
       gone_hidden,
       {},
       {"select lucky-star", "apply", "hide", "refresh"},
       "[swaylet] moon is no longer available; switching to lucky-star\n"},
      {"no overlay: the state's charm",
       no_overlay,
       {"moon"},
       {"select moon", "apply", "refresh"},
       "[swaylet] moon has a new version; reloading it\n"},
      {"no overlay, no state charm: the built-in",
       nothing_at_all,
       {"lucky-star"},
       {"select lucky-star", "apply", "refresh"},
       "[swaylet] lucky-star has a new version; reloading it\n"},
      {"selection refused: overlay as it was",
       refuses,
       {"moon"},
       {"select moon", "refresh"},
       "[swaylet] moon has a new version; reloading it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and the hooks need an object they can write to, so each case runs on its
    // own copy.
    AfterSync scene = c.scene;
    testing::internal::CaptureStderr();
    after_catalog_sync(scene.hooks(), c.updated);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    // Compares the order as well as the calls. "hide" comes after "apply", so a charm that was
    // hidden ends up hidden after the reload, and "refresh" closes each list.
    EXPECT_EQ(scene.log, c.log);
  }
}

}  // namespace

// The clock charm on the recording desktop: the notices tick's clock block,
// the card's actions, the tap and the clock-alarm key against the one clock
// state, and the fun corner's answers at the charm.

#include "clock/clock_charm.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "commands.hpp"
#include "integration/shortcuts.hpp"
#include "running_app.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/text.hpp"

namespace {

namespace clock_charm = swaylet_desktop::clock_charm;
namespace commands = swaylet_desktop::commands;
namespace json = swaylet_core::json;
using swaylet_desktop::TapAt;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// 2026-12-17 07:00:00 UTC, in a zone at UTC.
constexpr std::int64_t kSevenAm = 1'797'465'600 + 7 * 3600;

// Drives the clock charm by hand: a test sets unix_time, calls notices_step for one tick, then
// reads the call logs of the fake overlay and desktop.
class ClockCharm : public test_support::RunningApp {
 protected:
  void SetUp() override {
    RunningApp::SetUp();
    // One minute before the alarm, so a first tick at this time can't ring it; the tests move
    // unix_time on to reach 07:00.
    unix_time = kSevenAm - 60;
    utc_offset = 0;
    // The clock state is reached through a free function and is not part of the app, so a ring or
    // snooze left by an earlier test would carry over without this.
    clock_charm::clock_lock().state = {};
  }
  void TearDown() override {
    clock_charm::clock_lock().state = {};
    RunningApp::TearDown();
  }

  // The preferences are written after start(), straight into the shared state. "07:00" matches
  // kSevenAm only because the offset is 0. The overlay must also report the clock charm as shown,
  // since the alarm and the tip belong to clock charms alone.
  swaylet_desktop::controller::App& start_with_clock(bool alarm_on, bool tip_shown) {
    auto& running = start();
    running.shared().with_state([&](swaylet_desktop::controller::AppState& state) {
      state.preferences.clock_alarm_on = alarm_on;
      state.preferences.clock_alarm_at = "07:00";
      state.preferences.clock_tip_shown = tip_shown;
    });
    overlay.shown_charm = "clock";
    return running;
  }

  // Asks through the command a page would use. A refused call is recorded as a failure and gives a
  // null value, so the caller still has something to compare.
  static json::Value saying_now(swaylet_desktop::controller::App& running) {
    auto reply = commands::invoke(running, "current_saying", json::Object{});
    EXPECT_TRUE(reply);
    return reply ? *reply : json::Value();
  }

  // The texts sent to the clock card, in order.
  std::vector<std::string> cards() const {
    std::vector<std::string> texts;
    // The fake desktop logs each window call as one string: the verb, the window's label, then the
    // payload as JSON. Only what follows the prefix is parsed.
    for (const std::string& call : desktop.window_calls) {
      const std::string prefix = "saying clock-card ";
      if (!call.starts_with(prefix))
        continue;
      if (auto payload = json::parse(call.substr(prefix.size())))
        texts.push_back(payload->find("text")->as_string());
    }
    return texts;
  }
};

TEST_F(ClockCharm, TheFirstTickShowsTheTipOnceAndTheAlarmRingsWithItsCard) {
  auto& running = start_with_clock(true, false);
  // It is 06:59 here, so the tip is due and the alarm is not, though it is switched on.
  clock_charm::notices_step(running);
  EXPECT_EQ(cards(), std::vector<std::string>{"⏰ I'm a clock charm"});
  EXPECT_TRUE(running.shared().snapshot().preferences.clock_tip_shown);

  // One second past the hour still rings: the alarm matches its minute, not an exact second.
  unix_time = kSevenAm + 1;
  clock_charm::notices_step(running);
  EXPECT_THAT(overlay.calls, Contains("bless"));
  EXPECT_EQ(cards().back(), "⏰ 7:00 AM");
  EXPECT_TRUE(overlay.hover_fade_suppressed);
  EXPECT_TRUE(clock_charm::alarm_state().ringing);

  // Without the clearing, the bless of the tick before would still be in the log and the
  // Not(Contains) check below would fail.
  overlay.calls.clear();
  clock_charm::notices_step(running);
  EXPECT_THAT(overlay.calls, Contains("perform_ritual"));
  EXPECT_THAT(overlay.calls, Not(Contains("bless")));

  clock_charm::action(running, "stop");
  EXPECT_THAT(desktop.window_calls, Contains("hide clock-card"));
  // The fade is read after one more tick, because each tick reports anew whether hovering is
  // suppressed. The time is still within 07:00.
  clock_charm::notices_step(running);
  EXPECT_FALSE(overlay.hover_fade_suppressed);
}

TEST_F(ClockCharm, ATapWhileRingingClosesTheCardAndATapWhileSnoozedLeavesTheSnooze) {
  auto& running = start_with_clock(true, true);
  clock_charm::notices_step(running);  // the clock charm's first tick
  unix_time = kSevenAm;
  clock_charm::notices_step(running);
  ASSERT_EQ(cards(), std::vector<std::string>{"⏰ 7:00 AM"});

  // A tap on a ringing alarm does what Stop does: the ringing ends and the card is hidden.
  overlay.on_tap(TapAt{640, 100, 1});
  EXPECT_FALSE(clock_charm::alarm_state().ringing);
  EXPECT_THAT(desktop.window_calls, Contains("hide clock-card"));

  // The alarm is already silent here; a snooze can be started all the same.
  clock_charm::action(running, "snooze:10");
  // Drops the hide logged by the first tap, so that the last check sees only what the second tap
  // did.
  desktop.window_calls.clear();
  overlay.on_tap(TapAt{640, 100, 1});
  EXPECT_TRUE(clock_charm::alarm_state().snoozed);
  EXPECT_THAT(desktop.window_calls, Not(Contains("hide clock-card")));
}

// The bless that rings the alarm hands over a tap the overlay had queued; the
// tap silences the alarm, so no card offers Stop and Snooze for it.
TEST_F(ClockCharm, ATapHandedOverByTheRingingBlessLeavesNoCard) {
  auto& running = start_with_clock(true, true);
  clock_charm::notices_step(running);  // the clock charm's first tick
  unix_time = kSevenAm;
  overlay.queued_tap = TapAt{640, 100, 1};
  // The queued tap runs inside this step, after the bless starts the ringing and before a card
  // goes out. Whether to show the card must therefore be decided on the alarm state as it is after
  // the bless.
  clock_charm::notices_step(running);
  EXPECT_THAT(overlay.calls, Contains("bless"));
  EXPECT_FALSE(clock_charm::alarm_state().ringing);
  EXPECT_THAT(cards(), Not(Contains("⏰ 7:00 AM")));
  clock_charm::notices_step(running);
  EXPECT_FALSE(overlay.hover_fade_suppressed);
}

// The clock-alarm key closes the clock card (here by opening the settings);
// the day's lucky line showing meanwhile keeps its time-out.
TEST_F(ClockCharm, TheKeyLeavesTheBubbleThatShowsToItsOwnTimeOut) {
  // With the alarm off, the tap below finds nothing to silence and brings up the lucky line
  // instead.
  auto& running = start_with_clock(false, true);
  overlay.on_tap(TapAt{640, 100, 1});
  const json::Value lucky = saying_now(running);
  ASSERT_TRUE(lucky.find("lucky"));
  // The serial names this one bubble. It equals the bubble's generation for as long as nothing
  // newer has replaced or closed it.
  const std::uint64_t serial = *lucky.find("serial")->as_u64();
  swaylet_desktop::shortcuts::run_shortcut_action(
      running, swaylet_desktop::shortcuts::ShortcutAction::clock_alarm);
  // Its follow thread still owns it, and a page that mounts still gets it.
  EXPECT_EQ(running.bubble.generation.load(), serial);
  EXPECT_EQ(saying_now(running), lucky);
  EXPECT_THAT(desktop.window_calls, Not(Contains("hide saying")));
  // Does by hand what the time-out would do. The bubble hides because the key left its serial
  // current.
  swaylet_desktop::saying::close_bubble_if_current(running, "saying", serial);
  EXPECT_FALSE(desktop.window_visible("saying"));
}

TEST_F(ClockCharm, TheKeyWhileSnoozedEndsTheSnooze) {
  auto& running = start_with_clock(true, true);
  // The plus and the leading zero are accepted, so this is a snooze of five minutes.
  clock_charm::action(running, "snooze:+05");
  ASSERT_TRUE(clock_charm::alarm_state().snoozed);
  swaylet_desktop::shortcuts::run_shortcut_action(
      running, swaylet_desktop::shortcuts::ShortcutAction::clock_alarm);
  EXPECT_FALSE(clock_charm::alarm_state().snoozed);
}

TEST_F(ClockCharm, ActionsOutsideTheTableLeaveTheCardAndTheAlarm) {
  auto& running = start_with_clock(true, true);
  // A snooze is set first so that a name wrongly taken for "stop" would show as a lost snooze.
  clock_charm::action(running, "snooze:5");
  desktop.window_calls.clear();
  // Near misses: a length other than 5 or 10, a capital letter, nothing at all, and a trailing
  // space. Names are matched exactly, without trimming.
  for (const char* name : {"snooze:15", "Stop", "", "settings "}) {
    clock_charm::action(running, name);
    EXPECT_TRUE(clock_charm::alarm_state().snoozed) << name;
  }
  EXPECT_TRUE(desktop.window_calls.empty());
}

// Adds a way to run fun_show, which is a task command and needs a main thread that is free to
// answer it.
class FunShow : public ClockCharm {
 protected:
  // Runs the command on a second thread while the test's own thread plays the main thread. Called
  // directly, the command would wait for posted work that nobody runs.
  commands::Reply show(std::string text, std::string note = "") {
    json::Object args;
    args.push_back(json::Member{"text", {}, json::Value(std::move(text))});
    args.push_back(json::Member{"note", {}, json::Value(std::move(note))});
    std::atomic<bool> done = false;
    commands::Reply reply;
    std::thread task([&] {
      reply = commands::invoke(*app, "fun_show", json::Value(std::move(args)));
      done = true;
    });
    // Keeps running posted work until the reply is in. The flag is set after the reply is written,
    // and the join comes before the reply is read.
    while (!done) {
      desktop.run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    task.join();
    return reply;
  }
  // The texts sent to the saying card, "text / note".
  std::vector<std::string> sayings() const {
    std::vector<std::string> texts;
    for (const std::string& call : desktop.window_calls) {
      const std::string prefix = "saying saying ";
      if (!call.starts_with(prefix))
        continue;
      if (auto payload = json::parse(call.substr(prefix.size()))) {
        std::string line = payload->find("text")->as_string();
        // A missing note leaves the line as the text alone, with no separator.
        if (const json::Value* note = payload->find("note"); note && note->is_string())
          line += " / " + note->as_string();
        texts.push_back(line);
      }
    }
    return texts;
  }
};

TEST_F(FunShow, AHiddenCharmAnswersHiddenAndBlankTextShowsNothing) {
  start();
  overlay.is_visible = false;
  EXPECT_EQ(show("Friends 🤝"), commands::Reply(std::unexpected(std::string("hidden"))));
  overlay.is_visible = true;
  overlay.calls.clear();
  // U+3000 is the ideographic space, so trimming goes beyond ASCII blanks. Blank text is answered
  // with null, not an error, and a note alone is not enough to show a card or make the charm hop.
  EXPECT_EQ(show(" \t\u3000 ", "note"), commands::Reply(json::Value()));
  EXPECT_TRUE(sayings().empty());
  EXPECT_THAT(overlay.calls, Not(Contains("perform_ritual")));
}

TEST_F(FunShow, TheCharmHopsAndShowsTrimmedTextCutToWholeCharacters) {
  start();
  ASSERT_EQ(show("  Friends 🤝  ", " Ravi + Priya "), commands::Reply(json::Value()));
  EXPECT_THAT(overlay.calls, Contains("perform_ritual"));
  EXPECT_EQ(sayings(), std::vector<std::string>{"Friends 🤝 / Ravi + Priya"});

  desktop.window_calls.clear();
  // 139 letters and 80 two-byte characters make 219 characters. The limit of 140 keeps one "é",
  // 141 bytes in all; a cut at 140 bytes would split it.
  std::string long_text(139, 'a');
  for (int i = 0; i < 80; ++i)
    long_text += "é";
  // Each clover is four bytes long, so the 200 characters kept of the 250 take 800 bytes.
  std::string long_note;
  for (int i = 0; i < 250; ++i)
    long_note += "🍀";
  ASSERT_EQ(show(long_text, long_note), commands::Reply(json::Value()));
  ASSERT_EQ(sayings().size(), 1u);
  const std::string shown = sayings().front();
  const std::string text = shown.substr(0, shown.find(" / "));
  // The 3 skips the separator " / ", which the long text itself does not contain.
  const std::string note = shown.substr(shown.find(" / ") + 3);
  EXPECT_EQ(text, std::string(139, 'a') + "é");
  EXPECT_EQ(swaylet_core::text::count_chars(note), 200u);
  EXPECT_TRUE(swaylet_core::text::is_valid_utf8(note));

  desktop.window_calls.clear();
  // The default empty note is not shown, so the line is just the 140 letters that are kept.
  ASSERT_EQ(show(std::string(300, 'x')), commands::Reply(json::Value()));
  EXPECT_EQ(sayings(), std::vector<std::string>{std::string(140, 'x')});
}

}  // namespace

/*
 * Follows a global shortcut from the key event to its effect. An event is looked up by its exact
 * text among the registered keys, only a press counts, and the action runs on the main thread and
 * then refreshes the menu. A table of cases runs each action directly and checks the overlay, the
 * charm, the pages, the clock and the bubble together, so an unwanted side effect fails as well.
 * The alarm key gets replaceable services, which lets the tests choose the alarm's state and
 * record what it would do; the last tests use the app's real ones or take the overlay away.
 */
#include "integration/shortcuts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "running_app.hpp"

namespace {

namespace json = swaylet_core::json;
namespace shortcuts = swaylet_desktop::shortcuts;
using shortcuts::KeyState;
using shortcuts::ShortcutAction;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Shortcuts : public test_support::RunningApp {};

// Six events, two actions. Keys are compared as text, so a different letter case or another name
// for the same modifier does not match.
TEST_F(Shortcuts, OnePressIsOneActionAndOnlyRegisteredKeysAct) {
  start();
  overlay.is_visible = true;
  // Replaces the keys that start() registered, so the defaults do not act here.
  shortcuts::set_registered(*app, {{"Ctrl+Alt+H", ShortcutAction::toggle_charm},
                                   {"Ctrl+Alt+R", ShortcutAction::perform_ritual}});
  struct Event {
    std::string accelerator;
    KeyState state;
  };
  const Event events[] = {
      {"Ctrl+Alt+H", KeyState::pressed},   // hides
      {"Ctrl+Alt+H", KeyState::released},  // nothing
      {"Ctrl+Alt+J", KeyState::pressed},   // not registered
      {"Ctrl+Alt+h", KeyState::pressed},   // another text than the registered one
      {"CommandOrControl+Alt+H", KeyState::pressed},
      {"Ctrl+Alt+H", KeyState::pressed},  // shows again
  };
  // Runs on the main thread, where the action happens at once and no posted work has to be run.
  for (const Event& event : events)
    shortcuts::on_global_shortcut(*app, event.accelerator, event.state);
  // The second press shows the charm because the first one hid it: the action reads the visibility
  // at that moment. Both clear a pending automatic hide first, so it cannot undo the user's
  // choice.
  EXPECT_THAT(overlay.calls, ElementsAre("clear_auto_hide", "hide", "clear_auto_hide", "show"));
  // One refresh for each press that acted; the four ignored events cause none.
  EXPECT_EQ(refreshes(), 2u);
}

TEST_F(Shortcuts, AKeyFromAnotherThreadActsOnlyOnTheMainThread) {
  start();
  shortcuts::set_registered(*app, {{"Ctrl+Alt+R", ShortcutAction::perform_ritual}});
  // Joined before the check, so the handler has finished and has still not touched the overlay.
  // The action waits in the posted queue.
  std::thread([&] { shortcuts::on_global_shortcut(*app, "Ctrl+Alt+R", KeyState::pressed); }).join();
  EXPECT_THAT(overlay.calls, IsEmpty());
  desktop.run_posted();
  EXPECT_THAT(overlay.calls, ElementsAre("perform_ritual"));
}

TEST_F(Shortcuts, BeforeAnyKeyIsRegisteredNothingActs) {
  start();
  // An empty table also removes the defaults of the start.
  shortcuts::set_registered(*app, {});
  shortcuts::on_global_shortcut(*app, "CommandOrControl+Alt+H", KeyState::pressed);
  EXPECT_THAT(overlay.calls, IsEmpty());
  EXPECT_EQ(refreshes(), 0u);
}

TEST_F(Shortcuts, TheSetupRegistersTheDefaultsAndTheirActions) {
  start();
  overlay.is_visible = true;
  // Goes through the table the setup made, since nothing is registered by this test. The charm
  // moves on to the next in the list.
  shortcuts::on_global_shortcut(*app, "CommandOrControl+Alt+Right", KeyState::pressed);
  EXPECT_EQ(app->shared().snapshot().charm, "a");
}

// The alarm as the test sets it, and what reached the clock and the bubble.
struct RecordingServices {
  swaylet_desktop::clock_charm::AlarmState alarm;
  std::vector<std::string> clock_actions;
  std::vector<std::string> bubbles;  // "x,y scale seconds: text / note"

  shortcuts::AlarmKeyServices services() {
    shortcuts::AlarmKeyServices s;
    // Returns the state as it is when asked, so a change made after services() is seen too.
    s.alarm_state = [this] { return alarm; };
    s.clock_action = [this](auto&, std::string_view name) { clock_actions.emplace_back(name); };
    s.bubble.can_show = [](auto&) { return true; };
    s.bubble.show = [this](auto&, const swaylet_desktop::TapAt& at,
                           const swaylet_core::manifest::CharmMessage& message,
                           const std::optional<swaylet_core::manifest::MessageStyle>& style,
                           std::optional<swaylet_desktop::saying::Festive> festive,
                           std::optional<swaylet_desktop::saying::Clock> clock,
                           std::chrono::seconds seconds) {
      // The notice has no style, festive part or clock of its own. If one were passed, the
      // recorded string would not show it, so it is checked here.
      EXPECT_FALSE(style || festive || clock) << "a plain saying card";
      // Coordinates are cut to whole numbers to keep the expected text simple. A label or
      // explanations leave a mark at the end, so an unexpected one fails the comparison.
      bubbles.push_back(std::to_string(static_cast<int>(at.x)) + "," +
                        std::to_string(static_cast<int>(at.y)) + " " +
                        std::to_string(seconds.count()) + ": " + message.text + " / " +
                        message.note.value_or("") + (message.label ? " +label" : "") +
                        (message.explanations.empty() ? "" : " +explanations"));
    };
    return s;
  }
};

// One row of the table, filled by position, so the order of the fields matters. The first part is
// the situation before the key, the rest is everything that may be seen after it; an empty list
// means that nothing of that kind may happen.
struct ActionCase {
  std::string name;
  ShortcutAction action;
  std::string charm;  // the hanging charm before
  bool visible;
  swaylet_desktop::clock_charm::AlarmState alarm;
  std::vector<std::string> overlay_calls;
  std::string charm_after;
  std::vector<std::string> pages;
  std::vector<std::string> clock_actions;
  std::vector<std::string> bubbles;
};

class ShortcutActions : public test_support::RunningApp,
                        public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ShortcutActions, PerformTheActionAndRefreshTheMenu) {
  start();
  const ActionCase& c = GetParam();
  // The charm is set both in the state and on the overlay, since the actions may look at either,
  // and the two agree in a running app.
  app->shared().with_state([&](auto& state) { state.charm = c.charm; });
  overlay.shown_charm = c.charm;
  overlay.is_visible = c.visible;
  // A local that lives until the end of the test, as its callbacks need.
  RecordingServices recording{c.alarm, {}, {}};
  shortcuts::run_shortcut_action(*app, c.action, recording.services());
  // All effects are compared in each case, including those the action should not have.
  EXPECT_EQ(overlay.calls, c.overlay_calls);
  EXPECT_EQ(app->shared().snapshot().charm, c.charm_after);
  EXPECT_EQ(main_window_pages(), c.pages);
  EXPECT_EQ(recording.clock_actions, c.clock_actions);
  EXPECT_EQ(recording.bubbles, c.bubbles);
  // The menu is refreshed once even when the action had nothing to do, as with a ritual while the
  // charm is hidden.
  EXPECT_EQ(refreshes(), 1u);
}

// Below the charm on the fixture's display: at the stored placement's left
// edge, below the pin by the charm's size and cord.
const std::string kNeedClock =
    "0,129 15: \u23F0 The alarm works only with a clock charm / Set the alarm in Settings "
    "\u2192 Sound while a clock charm hangs.";

// The alarm key decides in steps. A ringing or snoozed alarm is stopped whatever charm hangs, as
// the snoozed case with "a" shows. With no such alarm, a clock charm leads to its settings and
// another charm to the notice. A charm that does not load gives neither. Stepping back from
// "lucky-star" wraps round to "b". The reminder case opens the buddy page because no feature flags
// are set here. The names become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Actions, ShortcutActions,
    ::testing::Values(
        ActionCase{"ToggleVisible",
                   ShortcutAction::toggle_charm,
                   "lucky-star",
                   true,
                   {},
                   {"clear_auto_hide", "hide"},
                   "lucky-star",
                   {},
                   {},
                   {}},
        ActionCase{"ToggleHidden",
                   ShortcutAction::toggle_charm,
                   "lucky-star",
                   false,
                   {},
                   {"clear_auto_hide", "show"},
                   "lucky-star",
                   {},
                   {},
                   {}},
        ActionCase{"RitualVisible",
                   ShortcutAction::perform_ritual,
                   "lucky-star",
                   true,
                   {},
                   {"perform_ritual"},
                   "lucky-star",
                   {},
                   {},
                   {}},
        ActionCase{"RitualHidden",
                   ShortcutAction::perform_ritual,
                   "lucky-star",
                   false,
                   {},
                   {},
                   "lucky-star",
                   {},
                   {},
                   {}},
        ActionCase{
            "Next", ShortcutAction::next_charm, "a", true, {}, {"set_charm b"}, "b", {}, {}, {}},
        ActionCase{"PreviousWraps",
                   ShortcutAction::previous_charm,
                   "lucky-star",
                   true,
                   {},
                   {"set_charm b"},
                   "b",
                   {},
                   {},
                   {}},
        ActionCase{"AddReminder",
                   ShortcutAction::add_reminder,
                   "lucky-star",
                   true,
                   {},
                   {},
                   "lucky-star",
                   {"buddy-add"},
                   {},
                   {}},
        ActionCase{"AlarmRinging",
                   ShortcutAction::clock_alarm,
                   "clock",
                   true,
                   {true, false},
                   {},
                   "clock",
                   {},
                   {"stop"},
                   {}},
        ActionCase{"AlarmSnoozed",
                   ShortcutAction::clock_alarm,
                   "a",
                   true,
                   {false, true},
                   {},
                   "a",
                   {},
                   {"stop"},
                   {}},
        ActionCase{"AlarmWithAClockCharm",
                   ShortcutAction::clock_alarm,
                   "clock",
                   true,
                   {},
                   {},
                   "clock",
                   {},
                   {"settings"},
                   {}},
        ActionCase{"AlarmWithAnotherCharm",
                   ShortcutAction::clock_alarm,
                   "a",
                   true,
                   {},
                   {},
                   "a",
                   {},
                   {},
                   {kNeedClock}},
        ActionCase{"AlarmWithACharmThatDoesNotLoad",
                   ShortcutAction::clock_alarm,
                   "gone",
                   true,
                   {},
                   {},
                   "gone",
                   {},
                   {},
                   {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Shortcuts, TheAppsOwnBubbleShowsTheClockNotice) {
  start();
  overlay.shown_charm = "clock";
  // Without services the app's own are used. No alarm is on, so the clock charm leads to the sound
  // page, and in the next step the other charm brings up the bubble.
  shortcuts::run_shortcut_action(*app, ShortcutAction::clock_alarm);
  overlay.shown_charm = "a";
  shortcuts::run_shortcut_action(*app, ShortcutAction::clock_alarm);
  // In the order of the two key presses; the bubble is a window too and is listed like the
  // settings page.
  EXPECT_THAT(main_window_pages(), ElementsAre("sound", "saying"));
  EXPECT_TRUE(desktop.window_visible("saying"));
  EXPECT_THAT(json::write_compact(swaylet_desktop::saying::current_saying(*app)),
              HasSubstr("The alarm works only with a clock charm"));
}

TEST_F(Shortcuts, TheAlarmKeyWithoutAnOverlayOpensNothing) {
  start();
  overlay.shown_charm = "clock";
  // The overlay still names a clock charm, yet it is not installed, so the name must not be enough
  // to open the settings.
  overlay.is_installed = false;
  RecordingServices recording;
  shortcuts::run_shortcut_action(*app, ShortcutAction::clock_alarm, recording.services());
  EXPECT_THAT(recording.clock_actions, IsEmpty());
  EXPECT_THAT(recording.bubbles, IsEmpty());
  // The key counts as handled, so the menu is refreshed as after any other action.
  EXPECT_EQ(refreshes(), 1u);
}

}  // namespace

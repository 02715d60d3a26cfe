#pragma once

// The global shortcuts registered by the last apply of the preferences, with
// the action each one runs.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock/clock_charm.hpp"
#include "saying/saying.hpp"

namespace swaylet_desktop::shortcuts {

enum class ShortcutAction : std::uint8_t {
  toggle_charm = 0,
  perform_ritual = 1,
  next_charm = 2,
  previous_charm = 3,
  add_reminder = 4,
  clock_alarm = 5,
};

struct ShortcutMap {
  std::mutex mutex;
  // The accelerator as registered with the hot-key service, and its action.
  std::vector<std::pair<std::string, ShortcutAction>> entries;
};

// Puts the shortcuts an apply of the preferences registered (accelerator and
// action) in place of the last ones. Any thread.
void set_registered(controller::App& app,
                    std::vector<std::pair<std::string, ShortcutAction>> entries);

enum class KeyState { pressed, released };

// A global key event, on any thread: a press of a registered combination
// posts its action to the main thread; releases and unknown keys do nothing.
// The hot-key service reports a held key once, not at every auto-repeat.
void on_global_shortcut(controller::App& app, std::string_view accelerator, KeyState state);

// What the clock-alarm key reaches: the clock's alarm and actions, and the
// bubble that tells why the alarm needs a clock charm.
struct AlarmKeyServices {
  std::function<clock_charm::AlarmState()> alarm_state;
  std::function<void(controller::App&, std::string_view)> clock_action;
  saying::Bubble bubble;
};
AlarmKeyServices app_alarm_key_services();

// Performs an action on the main thread, then refreshes the menu.
void run_shortcut_action(controller::App& app, ShortcutAction action,
                         const AlarmKeyServices& services = app_alarm_key_services());

}  // namespace swaylet_desktop::shortcuts

#pragma once

// The clock charm's alarm, chime and card as the rest of the application
// meets them. The alarm never rings in this version: there is no clock card
// to ring it on, so there is nothing to stop, snooze or chime.

#include <string_view>

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::clock_charm {

struct AlarmState {
  bool ringing = false;
  bool snoozed = false;
};
AlarmState alarm_state();

// The card's and the shortcut's actions: "stop", "snooze:5", "snooze:10",
// "settings" (the main window's sound page, where the alarm is set).
void action(controller::App& app, std::string_view name);

// The clock's share of the 3-second notices tick.
void notices_step(controller::App& app);

}  // namespace swaylet_desktop::clock_charm

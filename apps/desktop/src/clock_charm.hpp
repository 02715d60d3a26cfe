#pragma once

// The clock charm's alarm, chime and card as the rest of the application
// meets them. The card is the saying bubble's clock kind; the alarm, chime
// and tip that open it are not part of this version yet, so nothing rings
// and there is nothing to stop, snooze or chime.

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

// Closes the clock card: its follow thread ends, "current_saying" answers
// null, and the "clock-card" window hides.
void close_clock_card(controller::App& app);

// The clock's share of the 3-second notices tick.
void notices_step(controller::App& app);

}  // namespace swaylet_desktop::clock_charm

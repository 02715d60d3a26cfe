#pragma once

// The clock charm's alarm, chime and card as the rest of the application
// meets them: the notices tick drives them through the rules of
// clock_rules.hpp; the card's buttons, the tap and the clock-alarm key act on
// the alarm here. The card is the saying bubble's clock kind. Main thread.

#include <mutex>
#include <string_view>

#include "clock/clock_rules.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::clock_charm {

// The one clock state of the process. Held only to copy the state in or out:
// blessing the charm runs the overlay's queued callbacks, the tap among them,
// and the tap takes this lock.
struct ClockLock {
  std::mutex mutex;
  ClockState state;
};
ClockLock& clock_lock();

struct AlarmState {
  bool ringing = false;
  bool snoozed = false;
};
AlarmState alarm_state();

// The card's and the shortcut's actions: "stop", "snooze:5" or "snooze:10"
// (a leading "+" and zeros taken), "settings" (closes the card and opens the
// main window's sound page). Anything else does nothing and the card stays.
void action(controller::App& app, std::string_view name);

// Fires the alarm at `minute_of_day`: the state already rings; blesses the
// charm and shows the card under it when there is a point to show it at.
void ring_alarm(controller::App& app, int minute_of_day);

// The tap's step: ends the ringing and answers whether it rang; a snooze
// stays.
bool take_ringing();

// The clock's share of the notices tick.
void notices_step(controller::App& app);
// Whether the charm that hangs keeps the notices tick coming every period.
bool wants_ticks(controller::App& app);

}  // namespace swaylet_desktop::clock_charm

#include "clock_charm.hpp"

#include "menu.hpp"

namespace swaylet_desktop::clock_charm {

AlarmState alarm_state() {
  return {};
}

void action(controller::App& app, std::string_view name) {
  // "stop" and the snoozes find no alarm ringing and no card open.
  if (name == "settings")
    controller::show_main_window(app, "sound");
}

// No tip card, chime or alarm is driven from here until the clock card
// exists, so the cursor's fading is never held back either.
void notices_step(controller::App&) {}

}  // namespace swaylet_desktop::clock_charm

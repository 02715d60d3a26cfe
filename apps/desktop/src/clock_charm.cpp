#include "clock_charm.hpp"

#include "controller.hpp"
#include "menu.hpp"
#include "saying.hpp"

namespace swaylet_desktop::clock_charm {

AlarmState alarm_state() {
  return {};
}

void action(controller::App& app, std::string_view name) {
  // "stop" and the snoozes find no alarm ringing and no card open.
  if (name == "settings")
    controller::show_main_window(app, "sound");
}

void close_clock_card(controller::App& app) {
  app.bubble.generation.fetch_add(1);
  {
    std::lock_guard lock(app.bubble.payload_mutex);
    app.bubble.current.reset();
  }
  if (app.desktop.has_window(saying::kClockCardLabel))
    app.desktop.hide_window(saying::kClockCardLabel);
}

// No tip card, chime or alarm is driven from here until the clock card
// exists, so the cursor's fading is never held back either.
void notices_step(controller::App&) {}

}  // namespace swaylet_desktop::clock_charm

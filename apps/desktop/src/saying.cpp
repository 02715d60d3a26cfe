#include "saying.hpp"

#include "clock_charm.hpp"
#include "controller.hpp"

namespace swaylet_desktop::saying {

bool can_show_bubble(controller::App&) {
  return false;
}

std::expected<void, std::string> show_bubble(controller::App&, const controller::ScreenPoint&,
                                             const swaylet_core::manifest::CharmMessage&,
                                             std::chrono::seconds) {
  return std::unexpected(std::string("the saying bubble is not part of this version"));
}

Bubble app_bubble() {
  return Bubble{can_show_bubble, show_bubble};
}

void on_tap(controller::App& app, const TapAt&) {
  // A tap silences a ringing alarm first.
  if (clock_charm::alarm_state().ringing)
    clock_charm::action(app, "stop");
  // The tap's saying, and the lucky line of the day's first tap, need the
  // bubble; until it can show, the day's lucky tap is kept for later.
}

}  // namespace swaylet_desktop::saying

#include "buddy.hpp"

#include "menu.hpp"

namespace swaylet_desktop::buddy {

// Without a buddy there is nothing to list, call, pause or resume; these
// answer for it until the buddy itself exists.

std::optional<menu_builder::BuddyMenuState> menu_state(controller::App&) {
  return std::nullopt;
}

void open_quick_add(controller::App& app) {
  controller::show_main_window(app, "buddy-add");
}

std::expected<void, std::string> call(controller::App&) {
  return {};
}

void pause(controller::App&, PauseLength) {}

void resume(controller::App&) {}

// No visit ever shows yet, so there is none to end.
void leave_if_off(controller::App&) {}

}  // namespace swaylet_desktop::buddy

#pragma once

// The desk buddy as the menus and shortcuts meet it. No buddy walks yet: it
// has no menu state, its quick-add box is the full form in the main window,
// and calling, pausing and resuming have nothing to act on.

#include <expected>
#include <optional>
#include <string>

#include "menu_builder.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::buddy {

// The buddy's submenu facts; none while there is no buddy to show.
std::optional<menu_builder::BuddyMenuState> menu_state(controller::App& app);

// The quick way to a new own reminder: the main window's buddy form.
void open_quick_add(controller::App& app);

// Brings the buddy out now; an error text when it cannot come.
std::expected<void, std::string> call(controller::App& app);

enum class PauseLength { hour, rest_of_today };
void pause(controller::App& app, PauseLength length);
void resume(controller::App& app);

// After settings were saved: a visit that is showing ends when the buddy has
// been switched off.
void leave_if_off(controller::App& app);

}  // namespace swaylet_desktop::buddy

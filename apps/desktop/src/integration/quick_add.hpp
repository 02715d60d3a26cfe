#pragma once

// The quick-add box: a small window that takes one own reminder from
// anywhere without the main window, opened by the status-bar item and the
// add-reminder shortcut, and its three commands. Closing only hides it; the
// next opening places it again and its view resets through "quick-add-open".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::buddy {

inline constexpr std::string_view kQuickAddWindow = "quick-add";
inline constexpr std::string_view kQuickAddOpenEvent = "quick-add-open";

// Opens, places and focuses the box; the main window's buddy form instead
// while the own reminders are switched off or the window can't be made.
// `action_time` is the X time of the key press that asked for it; without
// one the window manager is given the X server's time now.
void open_quick_add(controller::App& app, std::optional<std::uint32_t> action_time = std::nullopt);

void hide_quick_add(controller::App& app);

// Appends the reminder to the saved ones through the buddy page's checks:
// null, or the refusal's code with nothing stored.
std::expected<swaylet_core::json::Value, std::string> quick_add_save(
    controller::App& app, swaylet_core::buddy::OwnReminder reminder);

}  // namespace swaylet_desktop::buddy

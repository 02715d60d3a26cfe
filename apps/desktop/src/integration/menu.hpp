#pragma once

// The status-bar menu and the charm's right-click menu (one list of entries),
// their actions, the main window, and the refresh every change ends with.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/menu_entry.hpp"

namespace swaylet_desktop::controller {

class App;

std::vector<swaylet_core::MenuEntry> menu_entries(App& app);
// Rebuilds the status-bar menu; nothing to do while there is no icon.
std::expected<void, std::string> update_tray_menu(App& app);
// The menu again, then "charms-changed" to every view.
void refresh_tray(App& app);
void run_menu_action(App& app, std::string_view id);
void show_main_window(App& app, std::string_view page);

}  // namespace swaylet_desktop::controller

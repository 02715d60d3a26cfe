#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/menu_entry.hpp"

namespace swaylet_platform::x11::menu {

// Desktop points: GDK root-window coordinates, origin at the top left of the
// desktop, y growing downward.
struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Where the charm's menu opens: beside the charm, on its right when there is
// room, else on its left.
struct MenuAnchor {
  Point right;  // the menu's top-left corner when it opens to the right
  Point left;   // the menu's top-right corner when it opens to the left
  bool open_right = true;
};

// A GtkMenu (as a GtkWidget*, with a floating reference for the caller to
// sink) of `entries`; choosing an enabled item calls `on_select` with its id.
// The status-bar menu and the charm's pop-up are built by this one function,
// so both show a list the same way. Main thread only.
void* build_gtk_menu(const std::vector<swaylet_core::MenuEntry>& entries,
                     std::function<void(const std::string&)> on_select);

// Pops up a menu of `entries` at `anchor` and waits until it closes; gives the
// chosen item's id, or none when the menu was dismissed. Main thread only.
//
// The wait runs a nested GLib main loop. A GLib source does not fire again
// while its own callback runs, so when this is called from the overlay's frame
// timer the timer stands still until the menu closes.
std::optional<std::string> show(const std::vector<swaylet_core::MenuEntry>& entries,
                                const MenuAnchor& anchor);

}  // namespace swaylet_platform::x11::menu

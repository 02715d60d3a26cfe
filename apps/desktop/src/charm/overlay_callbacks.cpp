/*
 * Carries the overlay's reports back into the application: a new placement is stored, saved and
 * shown in the tray menu, a visibility change only refreshes the tray.
 */
#include "charm/overlay_callbacks.hpp"

#include <iostream>

#include "controller.hpp"
#include "integration/menu.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::display::Placement;

void on_placement(App& app, const Placement& placement) {
  bool changed = app.shared().with_state([&](AppState& state) {
    // A repeated report of the same placement ends here, without a save.
    if (state.placement == placement)
      return false;
    state.placement = placement;
    return true;
  });
  if (!changed)
    return;
  save_state(app);
  if (auto updated = update_tray_menu(app); !updated)
    std::cerr << "[swaylet] could not update tray menu: " << updated.error() << "\n";
}

void on_visibility(App& app, bool) {
  refresh_tray(app);
}

}  // namespace swaylet_desktop::controller

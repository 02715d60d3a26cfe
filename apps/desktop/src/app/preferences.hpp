#pragma once

// Applying the user's preferences (overlay, shortcuts, launch at login,
// windows) and the settings reply of the web views.

#include "app/shared_state.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/settings.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::settings::Preferences;

ShortcutErrors apply_preferences(App& app, const Preferences& preferences);
// update_settings: the page's record, with the bookkeeping the application
// keeps in the preferences taken from the current state, so a page holding
// an older copy cannot undo it.
Preferences with_current_bookkeeping(Preferences incoming, const Preferences& current);
swaylet_core::json::Value settings_snapshot(App& app);

}  // namespace swaylet_desktop::controller

#pragma once

// Start-up of the application in its fixed order.

#include <expected>
#include <string>

#include "swaylet_core/app_state.hpp"

namespace swaylet_desktop::controller {

class App;

// Setup in its order: what the charm's first frame needs now, and the rest
// (preferences' shortcuts and launch at login, the status-bar icon, launch
// links, the timer threads, the version notice and the install report) once
// that frame is painted, and then the one write of the state file. An error
// of the first part is returned; one of the rest is written to standard
// error and ends the program with 1.
std::expected<void, std::string> setup(App& app);

}  // namespace swaylet_desktop::controller

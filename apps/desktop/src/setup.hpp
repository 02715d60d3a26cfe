#pragma once

// Start-up of the application in its fixed order.

#include <expected>
#include <string>

#include "swaylet_core/app_state.hpp"

namespace swaylet_desktop::controller {

class App;

// Setup in its order; an error ends start-up.
std::expected<void, std::string> setup(App& app);

}  // namespace swaylet_desktop::controller

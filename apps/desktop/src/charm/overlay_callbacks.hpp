#pragma once

// What the overlay tells the application after a frame: where the charm now
// hangs and whether it shows.

#include "swaylet_core/display.hpp"

namespace swaylet_desktop::controller {

class App;

void on_placement(App& app, const swaylet_core::display::Placement& placement);
void on_visibility(App& app, bool visible);

}  // namespace swaylet_desktop::controller

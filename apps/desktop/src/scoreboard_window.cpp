#include "scoreboard_window.hpp"

namespace swaylet_desktop::controller {

// Nothing is shown yet: the board window has no view of its own so far.
void show_scoreboard_main(App&) {}

void place_scoreboard(App&, std::string_view) {}

}  // namespace swaylet_desktop::controller

#pragma once

// The board window that hangs the chosen match at the top of the screen.
// For now it is never shown: these are the calls the score threads and the
// size command make, with nothing behind them yet.

#include <string_view>

namespace swaylet_desktop::controller {

class App;

// Main thread: brings the board in line with the settings, the feature
// switch and the score cache. The poll posts it every cycle and the refresh
// after every save of the board settings.
void show_scoreboard_main(App& app);

// Main thread: sizes the board window from the board size and hangs it at
// `place` ("left", "middle" or "right") of the charm's display.
void place_scoreboard(App& app, std::string_view place);

}  // namespace swaylet_desktop::controller

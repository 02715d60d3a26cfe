#pragma once

// The board window that hangs the chosen match from the top of the charm's
// display: shown while a match is hung, the feed lists it and the
// "scoreboard" feature is on; hidden (never closed) otherwise, and while a
// full-screen window is active on that display and the preferences hide the
// charm for one. Main thread only.

#include <string_view>

namespace swaylet_desktop::controller {

class App;

inline constexpr std::string_view kScoreboardLabel = "scoreboard";

// Brings the board in line with the settings, the feature switch, the
// score cache and the screen: builds it on first need, sends it the hung
// match, places it and shows it without focus; or hides it.
void show_scoreboard(App& app);

// The poll posts this every cycle and the refresh after every save of the
// board settings.
void show_scoreboard_main(App& app);

// Sizes the board window from the board size and hangs it at `place`
// ("left", "middle", anything else as "right") of the top of the charm's
// display's visible frame, else the primary's, else the first display's.
// Nothing without displays or without the window.
void place_scoreboard(App& app, std::string_view place);

}  // namespace swaylet_desktop::controller

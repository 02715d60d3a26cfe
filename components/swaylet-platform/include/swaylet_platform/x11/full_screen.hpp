#pragma once

// Whether a full-screen window covers a display: the charm and the score
// board both stand aside for one. Main thread only.

#include "swaylet_core/display.hpp"

namespace swaylet_platform::x11::full_screen {

// True when the active window (the root's `_NET_ACTIVE_WINDOW`) has
// `_NET_WM_STATE_FULLSCREEN` and its centre lies inside `frame` (desktop
// pixels, right and bottom edges excluded). `own` is a window of the
// caller's that never counts. False off X11 and when the window manager
// names no active window.
bool active_window_full_screen(const swaylet_core::display::DisplayRect& frame,
                               unsigned long own = 0);

}  // namespace swaylet_platform::x11::full_screen

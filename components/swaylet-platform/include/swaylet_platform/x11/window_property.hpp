#pragma once

// Reading a list-valued property of an X window (windows, atoms, cardinals).

#include <X11/Xlib.h>

#include <vector>

namespace swaylet_platform::x11::window_property {

// The 32-bit items of `property` of type `type` on `window`, at most
// `max_items`; empty when it is missing, of another type or format, or the
// window is gone (an error the caller's error handling must absorb).
std::vector<unsigned long> read_list(Display* display, Window window, Atom property, Atom type,
                                     long max_items);

}  // namespace swaylet_platform::x11::window_property

/*
 * Tells whether the active window is full screen on the display with the given frame. It reads the
 * active window from the root window, looks for the full screen state on it, and uses the window's
 * centre to decide which display it is on. A failed step gives false.
 */
#include "swaylet_platform/x11/full_screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "swaylet_platform/x11/window_property.hpp"

namespace swaylet_platform::x11::full_screen {

bool active_window_full_screen(const swaylet_core::display::DisplayRect& frame, unsigned long own) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return false;
  }
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Atom active_atom = XInternAtom(x, "_NET_ACTIVE_WINDOW", True);
  const Atom state_atom = XInternAtom(x, "_NET_WM_STATE", True);
  const Atom full_atom = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", True);
  // With True, XInternAtom returns None for a name no client has registered yet, so no window can
  // carry that property or state.
  if (active_atom == None || state_atom == None || full_atom == None) {
    return false;
  }
  // The active window may go away between the reads.
  gdk_x11_display_error_trap_push(display);
  const auto active_list =
      window_property::read_list(x, DefaultRootWindow(x), active_atom, XA_WINDOW, 1);
  const Window active = active_list.empty() ? 0 : active_list.front();
  bool full = false;
  if (active != 0 && active != own) {
    const auto states = window_property::read_list(x, active, state_atom, XA_ATOM, 64);
    full = std::find(states.begin(), states.end(), full_atom) != states.end();
    if (full) {
      XWindowAttributes attributes{};
      Window child = 0;
      int ax = 0;
      int ay = 0;
      // Attribute positions are relative to the parent, which may be a window manager's frame, so
      // the origin is translated to root coordinates.
      full = XGetWindowAttributes(x, active, &attributes) != 0 &&
             XTranslateCoordinates(x, active, DefaultRootWindow(x), 0, 0, &ax, &ay, &child) != 0;
      if (full) {
        const double cx = ax + attributes.width / 2.0;
        const double cy = ay + attributes.height / 2.0;
        // The far edges are excluded: a centre at x 1920 belongs to the display starting there,
        // not to one spanning 0 to 1920.
        full = cx >= frame.x && cx < frame.x + frame.width && cy >= frame.y &&
               cy < frame.y + frame.height;
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return full;
}

}  // namespace swaylet_platform::x11::full_screen

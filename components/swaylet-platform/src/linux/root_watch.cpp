/*
 * Watches the X root window over a connection of its own and reports pointer activity, changes of
 * the active window or its state, and changes in stacking. Opening the watch selects the events
 * and hangs the connection's descriptor on the GLib main loop. When it turns readable, drain
 * empties the queue, folds the events into flags and then calls each matching handler at most
 * once. The active window needs a selection of its own, because changes of its state are announced
 * there and not on the root.
 */
#include "swaylet_platform/x11/root_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <utility>

#include "swaylet_platform/x11/window_property.hpp"

namespace swaylet_platform::x11::root_watch {

struct RootWatch::Impl {
  Display* display = nullptr;
  Window root = 0;
  // 0 means no window, here and in active.
  Window ignored = 0;
  Window active = 0;
  Atom active_atom = None;
  Atom state_atom = None;
  int xi_opcode = -1;
  guint source = 0;
  Handlers handlers;

  ~Impl() {
    // The source goes first, so that the main loop never polls a closed descriptor.
    if (source != 0) {
      g_source_remove(source);
    }
    if (display != nullptr) {
      XCloseDisplay(display);
    }
  }

  // Follows the state of whichever window is active now.
  void watch_active_window() {
    const auto listed = window_property::read_list(display, root, active_atom, XA_WINDOW, 1);
    const Window now = listed.empty() ? 0 : listed.front();
    // This is also reached when only the state changed; the window is then the same and keeps its
    // selection.
    if (now == active) {
      return;
    }
    // A window that went away meanwhile only gives an error that the
    // handler of this connection ignores.
    if (active != 0 && active != ignored) {
      // Event masks are kept per client, so what other connections selected on this window stays
      // as it is.
      XSelectInput(display, active, NoEventMask);
    }
    active = now;
    if (active != 0 && active != ignored) {
      XSelectInput(display, active, PropertyChangeMask);
    }
    XFlush(display);
  }

  void drain() {
    bool pointer = false;
    bool button = false;
    bool active_changed = false;
    bool stacking = false;
    // XNextEvent blocks on an empty queue, hence the check before each call. Fifty motions and one
    // button press read here end as a single pointer call with true.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      switch (event.type) {
        case GenericEvent:
          // The cookie's own fields are enough, so the event data is never fetched and needs no
          // freeing.
          if (event.xcookie.extension == xi_opcode) {
            pointer = true;
            button = button || event.xcookie.evtype != XI_RawMotion;
          }
          break;
        case PropertyNotify:
          if (event.xproperty.window == root && event.xproperty.atom == active_atom) {
            active_changed = true;
          } else if (event.xproperty.window == active && event.xproperty.atom == state_atom) {
            active_changed = true;
          }
          break;
        case ConfigureNotify:
          // Override-redirect windows, such as menus and tooltips, do not count as a change in
          // stacking.
          if (!event.xconfigure.override_redirect && event.xconfigure.window != ignored &&
              event.xconfigure.event == root) {
            stacking = true;
          }
          break;
        case MapNotify:
          if (!event.xmap.override_redirect && event.xmap.window != ignored &&
              event.xmap.event == root) {
            stacking = true;
          }
          break;
        default:
          break;
      }
    }
    if (active_changed) {
      watch_active_window();
    }
    // That round trip may have queued events that the descriptor will never
    // signal again: take them now.
    if (XPending(display) > 0) {
      g_idle_add_once([](gpointer data) { static_cast<Impl*>(data)->drain(); }, this);
    }
    // Handlers may call back into the overlay, which may ask this watch for
    // nothing more than ignore_window: safe to run after the drain.
    if (pointer && handlers.pointer) {
      handlers.pointer(button);
    }
    // Also called when the same window stays active and only its state property changed.
    if (active_changed && handlers.active_window) {
      handlers.active_window();
    }
    if (stacking && handlers.stacking) {
      handlers.stacking();
    }
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    static_cast<Impl*>(data)->drain();
    return G_SOURCE_CONTINUE;
  }
};

std::unique_ptr<RootWatch> RootWatch::open(Handlers handlers) {
  GdkDisplay* gdk = gdk_display_get_default();
  const char* name = gdk != nullptr ? gdk_display_get_name(gdk) : nullptr;
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(name);
  if (impl->display == nullptr) {
    return nullptr;
  }
  impl->handlers = std::move(handlers);
  Display* x = impl->display;
  impl->root = DefaultRootWindow(x);
  impl->active_atom = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  impl->state_atom = XInternAtom(x, "_NET_WM_STATE", False);
  int event_base = 0;
  int error_base = 0;
  // Raw events reach a client that holds no grab from XInput 2.1 on.
  int major = 2;
  int minor = 2;
  // XIQueryVersion takes the version wanted and returns the one the server offers: an answer of
  // 2.0 fails the test, 2.1 and 2.2 pass.
  if (XQueryExtension(x, "XInputExtension", &impl->xi_opcode, &event_base, &error_base) &&
      XIQueryVersion(x, &major, &minor) == Success && (major > 2 || minor >= 1)) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(x, impl->root, &mask, 1);
  } else {
    // XQueryExtension may have stored a real opcode although the version was too old; -1 matches
    // no event and makes has_raw_pointer false.
    impl->xi_opcode = -1;
  }
  XSelectInput(x, impl->root, PropertyChangeMask | SubstructureNotifyMask);
  impl->watch_active_window();
  XFlush(x);
  // The source holds a bare pointer to Impl, which keeps its address when the unique_ptr is moved
  // into the RootWatch.
  impl->source = g_unix_fd_add(ConnectionNumber(x), G_IO_IN, &Impl::on_readable, impl.get());
  return std::unique_ptr<RootWatch>(new RootWatch(std::move(impl)));
}

RootWatch::RootWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RootWatch::~RootWatch() = default;

void RootWatch::ignore_window(unsigned long window) {
  impl_->ignored = window;
}

// When this is false, no raw events were selected and the pointer handler is never called.
bool RootWatch::has_raw_pointer() const {
  return impl_->xi_opcode >= 0;
}

}  // namespace swaylet_platform::x11::root_watch

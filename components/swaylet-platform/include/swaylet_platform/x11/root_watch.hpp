#pragma once

// What happens on the desktop outside the overlay's own window, told without
// polling: the pointer moving or a button going down anywhere (XInput2 raw
// events on the root window, which need no grab), the active window or its
// state changing, and top-level windows being mapped or restacked. It keeps
// its own connection to the X server, so its selections never clash with
// GDK's, and its handlers run on the main loop when events arrive. Main
// thread only.

#include <functional>
#include <memory>

namespace swaylet_platform::x11::root_watch {

struct Handlers {
  // The pointer moved or a button was pressed or released (`button`),
  // anywhere. A pointer warped by a program (not moved by a device) tells
  // nothing.
  std::function<void(bool button)> pointer;
  // `_NET_ACTIVE_WINDOW` changed, or the active window's `_NET_WM_STATE` did.
  std::function<void()> active_window;
  // A managed top-level window (not an override-redirect one, and not the
  // ignored window) was mapped or restacked.
  std::function<void()> stacking;
};

class RootWatch {
 public:
  // Null when the X display cannot be opened.
  static std::unique_ptr<RootWatch> open(Handlers handlers);
  ~RootWatch();
  RootWatch(const RootWatch&) = delete;
  RootWatch& operator=(const RootWatch&) = delete;

  // Changes of this top-level window (the overlay's own) are not reported.
  void ignore_window(unsigned long window);
  // Whether the server gives raw pointer events (XInput 2.1 or later).
  bool has_raw_pointer() const;

  struct Impl;

 private:
  explicit RootWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace swaylet_platform::x11::root_watch

#pragma once

// The left button's presses and releases as the panel heard them, read once a
// frame by the overlay's tick. The tick sees one change of the button a frame;
// a click and the next press that both come between two frames (the press of
// a quick double click, on a busy machine or behind a stalled frame) are read
// in turn: the click's press, its release, then the new press.

#include <cstdint>
#include <optional>

#include "swaylet_platform/charm_overlay.hpp"

namespace swaylet_platform {

class HeardLeftButton {
 public:
  // The button went down (up) at `time_ms` on the display server's clock, at
  // `x`, `y` on the desktop; `scale` turns those into desktop pixels.
  void pressed(std::uint32_t time_ms, double x, double y);
  void released(std::uint32_t time_ms, double x, double y, double scale);

  struct Reading {
    bool down = false;
    std::optional<LeftRelease> release;  // with the reading that reads it up
  };
  // The button for this frame. `down_now`: whether it is down as the server
  // (or the last event) tells it now.
  Reading read(bool down_now);

  // Whether a press or release waits to be read.
  bool unread() const { return press_unread_ || release_.has_value(); }

  // Drops what was heard (a menu took the button's release).
  void forget();

 private:
  struct Press {
    std::uint32_t time_ms = 0;
    double x = 0.0;
    double y = 0.0;
  };
  std::optional<Press> press_;          // down, its release not heard yet
  std::optional<LeftRelease> release_;  // a release heard, not read yet
  bool press_unread_ = false;           // a press heard, not read as down
  bool pressed_after_release_ = false;  // a press heard after the unread release
  bool click_unread_ = false;           // no reading read the unread release's press
};

}  // namespace swaylet_platform

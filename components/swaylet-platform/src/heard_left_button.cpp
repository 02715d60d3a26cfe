#include "swaylet_platform/heard_left_button.hpp"

#include <cmath>
#include <utility>

namespace swaylet_platform {

void HeardLeftButton::pressed(std::uint32_t time_ms, double x, double y) {
  // The unread release is read first; this press waits behind it.
  (release_ ? pressed_after_release_ : press_unread_) = true;
  press_ = Press{time_ms, x, y};
}

void HeardLeftButton::released(std::uint32_t time_ms, double x, double y, double scale) {
  if (!press_) {
    return;
  }
  const std::uint32_t held_ms = time_ms - press_->time_ms;  // the server's clock wraps
  const LeftRelease release{
      .held_seconds = held_ms / 1000.0,
      .moved = std::hypot(x - press_->x, y - press_->y) * scale,
  };
  press_.reset();
  if (release_) {
    return;  // behind an unread click: the frames that read this one time it
  }
  release_ = release;
  click_unread_ = std::exchange(press_unread_, false);
}

HeardLeftButton::Reading HeardLeftButton::read(bool down_now) {
  Reading reading;
  if (release_ && click_unread_) {
    // The whole click came since the last frame: its press first.
    click_unread_ = false;
    reading.down = true;
  } else if (release_) {
    reading.release = std::exchange(release_, std::nullopt);
    press_unread_ = std::exchange(pressed_after_release_, false);
  } else {
    const bool heard = std::exchange(press_unread_, false);  // read now, whatever the server says
    reading.down = down_now || heard;
  }
  return reading;
}

void HeardLeftButton::forget() {
  *this = HeardLeftButton{};
}

}  // namespace swaylet_platform

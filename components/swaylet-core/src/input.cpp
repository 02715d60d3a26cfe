/*
 * Records the path of a pointer from press to release and estimates the speed at which it was let
 * go. PointerTracker holds at most one press, whose samples sit in a fixed ring; after take hands
 * the press over, estimate_velocity can fit its newest samples.
 */
#include "swaylet_core/input.hpp"

#include <cmath>
#include <limits>

namespace swaylet_core::input {

namespace {

// How far back a flick is measured: long enough to smooth jitter, short
// enough that a drag which slowed down before the release is not thrown.
constexpr double kVelocityWindow = 0.08;

}  // namespace

void SampleRing::push(const PointerSample& sample) {
  if (size_ == kCapacity) {
    // When the ring is full, head_ is the oldest sample: overwrite it and step head_ on, which
    // makes the new one the newest.
    slots_[head_] = sample;
    head_ = (head_ + 1) % kCapacity;
    return;
  }
  slots_[(head_ + size_) % kCapacity] = sample;
  ++size_;
}

void PointerTracker::press(float x, float y, double t, bool on_pin) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(t)) {
    return;
  }
  Press press;
  press.samples.push({t, {x, y}});
  press.press_point = {x, y};
  press.press_time = t;
  press.on_pin = on_pin;
  current_ = press;
}

void PointerTracker::move_to(float x, float y, double t) {
  if (!current_ || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(t)) {
    return;
  }
  Press& press = *current_;
  const Vec2 position{x, y};
  // A late sample still counts for telling a tap from a drag.
  const float distance = (position - press.press_point).length();
  if (distance > press.max_distance) {
    press.max_distance = distance;
  }
  // Keeps sample times strictly increasing. newest() has a sample to return because press stores
  // one before the press becomes current.
  if (t <= press.samples.newest().time) {
    return;
  }
  press.samples.push({t, position});
}

std::optional<Press> PointerTracker::take() {
  std::optional<Press> taken = std::move(current_);
  // A moved-from optional still holds a value, so without this reset the tracker would seem
  // pressed.
  current_.reset();
  return taken;
}

Vec2 estimate_velocity(const SampleRing& samples, double now) {
  if (!std::isfinite(now)) {
    return {};
  }
  const auto recent = [&](const PointerSample& s) { return now - s.time <= kVelocityWindow; };

  std::size_t count = 0;
  double sum_t = 0.0;
  double sum_x = 0.0;
  double sum_y = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PointerSample& s = samples[i];
    if (recent(s)) {
      ++count;
      sum_t += s.time;
      sum_x += static_cast<double>(s.position.x);
      sum_y += static_cast<double>(s.position.y);
    }
  }
  if (count < 2) {
    return {};
  }
  // Least-squares slope of position over time, which one jittery sample sways less than a
  // difference of end points. Times 0, 0.02 and 0.04 with x 0, 10 and 20 give stx 0.4 and stt
  // 0.0008, so 500 per unit of time.
  const double n = static_cast<double>(count);
  const double mean_t = sum_t / n;
  const double mean_x = sum_x / n;
  const double mean_y = sum_y / n;

  double stt = 0.0;
  double stx = 0.0;
  double sty = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PointerSample& s = samples[i];
    if (recent(s)) {
      const double dt = s.time - mean_t;
      stt += dt * dt;
      stx += dt * (static_cast<double>(s.position.x) - mean_x);
      sty += dt * (static_cast<double>(s.position.y) - mean_y);
    }
  }
  if (stt <= std::numeric_limits<double>::epsilon()) {
    return {};
  }
  return {static_cast<float>(stx / stt), static_cast<float>(sty / stt)};
}

}  // namespace swaylet_core::input

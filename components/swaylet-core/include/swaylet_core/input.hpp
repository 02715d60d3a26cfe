#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "swaylet_physics/math.hpp"

namespace swaylet_core::input {

using swaylet_physics::Vec2;

// One pointer reading: seconds on the caller's clock and a world position.
struct PointerSample {
  double time = 0.0;
  Vec2 position;

  friend bool operator==(const PointerSample&, const PointerSample&) = default;
};

// The most recent pointer samples of one press, oldest first. Holds a fixed
// number of them in place, so recording a sample never allocates: when full,
// the oldest makes room for the newest.
class SampleRing {
 public:
  static constexpr std::size_t kCapacity = 64;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Index 0 is the oldest sample.
  const PointerSample& operator[](std::size_t index) const {
    return slots_[(head_ + index) % kCapacity];
  }
  const PointerSample& newest() const { return (*this)[size_ - 1]; }

  void push(const PointerSample& sample);

 private:
  std::array<PointerSample, kCapacity> slots_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// What the tracker knows about one press of the mouse button.
struct Press {
  SampleRing samples;  // strictly increasing times
  Vec2 press_point;
  double press_time = 0.0;
  float max_distance = 0.0f;  // farthest any move went from press_point
  bool on_pin = false;        // a press on the pin drags the anchor, not the charm
};

// Follows the pointer from a press to its release, so that the release can
// tell a tap from a drag and find the flick velocity of a throw. The caller
// supplies every position and time; values that are not finite are ignored.
class PointerTracker {
 public:
  // Starts a new press, replacing whatever the tracker held.
  void press(float x, float y, double t, bool on_pin);
  // Records where the pointer is during a press.
  void move_to(float x, float y, double t);
  // Hands the press to the caller and leaves the tracker empty.
  std::optional<Press> take();

  bool pressing() const { return current_.has_value(); }
  const std::optional<Press>& current() const { return current_; }

 private:
  std::optional<Press> current_;
};

// The pointer's velocity at the end of a press, in position units per second:
// the least-squares slope through the samples of the last 0.08 s before `now`
// (later samples count too). Zero with fewer than two such samples, when their
// times do not spread, or when `now` is not finite.
Vec2 estimate_velocity(const SampleRing& samples, double now);

}  // namespace swaylet_core::input

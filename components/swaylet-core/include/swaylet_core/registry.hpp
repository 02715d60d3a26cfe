#pragma once

// A process-wide value behind its own reader-writer lock. Writers build the
// new value first and hold the lock only to swap it in (the old value is
// destroyed after the lock is released); readers copy under the read lock and
// never hold it across a call.

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace swaylet_core {

template <class T>
class Registry {
 public:
  Registry() = default;
  explicit Registry(T initial) : value_(std::move(initial)) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void replace(T next) {
    {
      std::unique_lock lock(mutex_);
      std::swap(value_, next);
      ++generation_;
    }
    // `next` now holds the old value and is released here, outside the lock.
  }

  // How many times the value was replaced: a reader that keeps what it
  // worked out from the value knows when to work it out again without
  // copying the value.
  std::uint64_t generation() const {
    std::shared_lock lock(mutex_);
    return generation_;
  }

  T copy() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  // Runs `read` on the value under the read lock; `read` must not call into
  // another registry and should return a copy of what it needs.
  template <class Read>
  auto read(Read&& read) const {
    std::shared_lock lock(mutex_);
    return std::forward<Read>(read)(static_cast<const T&>(value_));
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
  std::uint64_t generation_ = 0;
};

}  // namespace swaylet_core

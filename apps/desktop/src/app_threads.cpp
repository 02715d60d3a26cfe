#include "app_threads.hpp"

namespace swaylet_desktop::controller {

bool sleep_for(std::stop_token stop, std::chrono::milliseconds period) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate never holds, so the wait ends only by time or by a stop.
  (void)wake.wait_for(lock, stop, period, [] { return false; });
  return !stop.stop_requested();
}

Threads::~Threads() {
  stop();
}

void Threads::stop() {
  stop_source_.request_stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable())
      thread.join();
  }
  threads_.clear();
}

void Threads::start_ticker(std::chrono::milliseconds period, std::function<void()> post_tick) {
  // The schedule starts when the ticker is asked for, not when a busy system
  // first runs its thread.
  auto first = std::chrono::steady_clock::now() + period;
  start([this, period, next = first, post_tick = std::move(post_tick)]() mutable {
    std::unique_lock lock(mutex_);
    while (true) {
      // A spurious wake-up goes back to sleep for what remains of the period.
      if (wake_.wait_until(lock, next, [this] { return stopping_; }))
        return;
      lock.unlock();
      post_tick();
      lock.lock();
      next += period;
    }
  });
}

void Threads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(body));
}

}  // namespace swaylet_desktop::controller

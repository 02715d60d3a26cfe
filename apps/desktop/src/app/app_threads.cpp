#include "app/app_threads.hpp"

#include <system_error>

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

void Threads::abandon() {
  abandon_source_.request_stop();
  wake();
}

void Threads::wake() {
  stop_source_.request_stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

std::size_t Threads::count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void Threads::stop() {
  wake();
  std::list<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(threads_);
  }
  for (Running& entry : running) {
    if (entry.thread.joinable())
      entry.thread.join();
  }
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

bool Threads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stopping_)
    return false;
  std::erase_if(threads_, [](Running& entry) {
    if (!entry.done->load())
      return false;
    entry.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    threads_.push_back(Running{std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace swaylet_desktop::controller

/*
 * Runs background threads that can be told to end and are then joined. Tickers wait on wake_ and
 * the stopping_ flag, scheduled threads on the schedule's own lock and a stop token, so wake() has
 * to signal both. All of them begin in start(), which refuses once stopping_ is set, and are
 * joined by stop() or by a later start().
 */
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
    // Set under the mutex, so a ticker between its check and its sleep cannot miss the
    // notification.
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
    // Joining happens outside the lock: a ticker coming back from its tick needs mutex_ to see
    // that it should end.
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
      // Counted from the planned moment: with a period of 100 ms, a tick due at 100 that ends at
      // 130 is followed by one at 200. If it ends at 350, those due at 200 and 300 follow without
      // a wait.
      next += period;
    }
  });
}

void TickSchedule::due_at(Clock::time_point when) {
  {
    std::lock_guard lock(mutex_);
    // With a tick due in 5 s, asking for 8 s changes nothing, while 2 s replaces it and wakes the
    // waiting thread.
    if (next_ && *next_ <= when)
      return;
    next_ = when;
  }
  changed_.notify_all();
}

std::optional<TickSchedule::Clock::time_point> TickSchedule::next() const {
  std::lock_guard lock(mutex_);
  return next_;
}

void Threads::start_scheduled(TickSchedule& schedule, std::chrono::milliseconds first,
                              std::function<void()> post_tick) {
  {
    std::lock_guard lock(schedule.mutex_);
    schedule.next_ = TickSchedule::Clock::now() + first;
  }
  // The schedule is held by reference and must outlive the thread.
  start([&schedule, stop = stop_source_.get_token(), post_tick = std::move(post_tick)] {
    std::unique_lock lock(schedule.mutex_);
    while (!stop.stop_requested()) {
      if (!schedule.next_) {
        schedule.changed_.wait(lock, stop, [&] { return schedule.next_.has_value(); });
        continue;
      }
      const TickSchedule::Clock::time_point when = *schedule.next_;
      // An earlier moment asked for meanwhile starts the wait again.
      if (schedule.changed_.wait_until(lock, stop, when,
                                       [&] { return !schedule.next_ || *schedule.next_ < when; }))
        continue;
      if (stop.stop_requested())
        return;
      // Cleared before posting, so a moment asked for during the tick is kept for the next round.
      schedule.next_.reset();
      lock.unlock();
      post_tick();
      lock.lock();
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
    // A thread sets `done` after its body has returned and takes no lock from then on, so joining
    // it under mutex_ cannot deadlock.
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

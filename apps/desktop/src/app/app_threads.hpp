#pragma once

// Background threads of the application: they stop and are joined when the
// application object goes, which in the program is at exit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace swaylet_desktop::controller {

// Sleeps the whole period unless a stop is requested first (a spurious
// wake-up sleeps on); true when it slept the whole period.
bool sleep_for(std::stop_token stop, std::chrono::milliseconds period);

// When a main-thread tick is next due. The tick sets it each time it runs
// (a tag that shows wants the next second, a resting one the next minute) and
// an event brings it forward; a moment later than one already asked for
// changes nothing. Shared with the thread that waits for it.
class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  void due_at(Clock::time_point when);
  void due_in(std::chrono::milliseconds delay) { due_at(Clock::now() + delay); }
  void due_now() { due_at(Clock::now()); }
  // The moment asked for; none from the tick's posting until it asks again.
  std::optional<Clock::time_point> next() const;

 private:
  friend class Threads;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<Clock::time_point> next_;
};

class Threads {
 public:
  Threads() = default;
  ~Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  // A thread that sleeps `period`, posts, and goes on, period after period
  // measured from its start, so a late tick does not move the next ones.
  void start_ticker(std::chrono::milliseconds period, std::function<void()> post_tick);
  // A thread that posts a first tick after `first` (whatever was asked for
  // before it started), and then each time `schedule` is due: the tick (or an
  // event) asks for the next moment, so a tick nothing needs wakes no one.
  void start_scheduled(TickSchedule& schedule, std::chrono::milliseconds first,
                       std::function<void()> post_tick);
  // A thread of its own for `body`. Threads that have finished are joined
  // here, so short-lived ones (a bubble's follow thread) do not pile up.
  // False when it cannot start: the application is stopping, or the system
  // has no thread to give.
  bool start(std::function<void()> body);
  // Wakes every sleeping thread so that it ends, then joins them all: work in
  // flight (a sync, the report) is waited for.
  void stop();
  // Requested by stop() and abandon(): a thread that sleeps by itself wakes and ends.
  std::stop_token stop_token() const { return stop_source_.get_token(); }
  // At quit, without waiting: work in flight gives up at once (transfers end
  // when abandon_token() is stopped) and sleepers wake. stop() still joins.
  void abandon();
  std::stop_token abandon_token() const { return abandon_source_.get_token(); }
  // Threads started and not yet joined (a finished one counts until the next
  // start joins it).
  std::size_t count() const;

 private:
  void wake();

  std::stop_source stop_source_;
  std::stop_source abandon_source_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Running> threads_;
};

}  // namespace swaylet_desktop::controller

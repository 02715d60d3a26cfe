#pragma once

// Background threads of the application: they stop and are joined when the
// application object goes, which in the program is at exit.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace swaylet_desktop::controller {

// Sleeps the whole period unless a stop is requested first (a spurious
// wake-up sleeps on); true when it slept the whole period.
bool sleep_for(std::stop_token stop, std::chrono::milliseconds period);

class Threads {
 public:
  Threads() = default;
  ~Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  // A thread that sleeps `period`, posts, and goes on, period after period
  // measured from its start, so a late tick does not move the next ones.
  void start_ticker(std::chrono::milliseconds period, std::function<void()> post_tick);
  void start(std::function<void()> body);
  void stop();
  // Requested by stop(): a thread that sleeps by itself wakes and ends.
  std::stop_token stop_token() const { return stop_source_.get_token(); }

 private:
  std::stop_source stop_source_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace swaylet_desktop::controller

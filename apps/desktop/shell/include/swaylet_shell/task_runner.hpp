#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace swaylet_shell {

enum class TaskLane {
  normal,
  // Work no one waits on at once (the create page's sample pictures): it
  // runs after every normal task waiting, on a few threads at most, so the
  // other commands always find a thread.
  background,
};

// Runs the commands that wait (network, disk, answers from the main thread)
// on a bounded pool of threads. A task waits only when every thread is busy;
// a thread left idle for a while ends, so a burst of tasks leaves no thread
// behind.
class TaskRunner {
 public:
  struct Limits {
    std::size_t max_threads = 8;
    std::size_t max_background = 2;
    std::chrono::milliseconds idle_end{15'000};
  };

  TaskRunner() : TaskRunner(Limits{}) {}
  explicit TaskRunner(Limits limits);
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  // Runs the tasks already queued, then joins every worker; later spawns are
  // refused. The program calls it before the objects its commands use go.
  void stop();

  // False once the runner is stopping.
  bool spawn(std::function<void()> task, TaskLane lane = TaskLane::normal);

  // Threads alive now.
  std::size_t worker_count() const;

 private:
  void work();
  // Tasks that a free thread could start now.
  std::size_t runnable() const;
  void join_ended();

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> normal_;
  std::deque<std::function<void()>> background_;
  std::map<std::thread::id, std::thread> workers_;
  // Workers that have ended (or are about to), to be joined.
  std::vector<std::thread::id> ended_;
  std::size_t idle_ = 0;
  std::size_t running_background_ = 0;
  bool stopping_ = false;
};

}  // namespace swaylet_shell

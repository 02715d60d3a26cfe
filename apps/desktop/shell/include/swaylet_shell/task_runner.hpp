#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace swaylet_shell {

// Runs the commands that wait (network, disk, answers from the main thread).
// A task may block for seconds, so a task never queues behind busy workers: a
// new worker starts whenever none is idle. Idle workers are kept for reuse.
class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  // Runs the tasks already queued, then joins every worker; later spawns are
  // refused. The program calls it before the objects its commands use go.
  void stop();

  // False once the runner is stopping.
  bool spawn(std::function<void()> task);

  std::size_t worker_count() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace swaylet_shell

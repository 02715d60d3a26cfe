#include "swaylet_shell/task_runner.hpp"

#include <cstdio>
#include <exception>

namespace swaylet_shell {

TaskRunner::~TaskRunner() {
  stop();
}

void TaskRunner::stop() {
  std::vector<std::jthread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  wake_.notify_all();
  workers.clear();  // joins
}

bool TaskRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_)
    return false;
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
  } else {
    workers_.emplace_back([this] { work(); });
  }
  return true;
}

std::size_t TaskRunner::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void TaskRunner::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty())
      return;  // stopping with nothing left
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[swaylet] a command task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "[swaylet] a command task failed\n");
    }
    lock.lock();
  }
}

}  // namespace swaylet_shell

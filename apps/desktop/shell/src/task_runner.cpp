#include "swaylet_shell/task_runner.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

namespace swaylet_shell {

TaskRunner::TaskRunner(Limits limits) : limits_(limits) {}

TaskRunner::~TaskRunner() {
  stop();
}

void TaskRunner::stop() {
  std::map<std::thread::id, std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The workers run what is queued before they end; none starts now.
  std::unique_lock lock(mutex_);
  workers.swap(workers_);
  ended_.clear();
  lock.unlock();
  for (auto& [id, worker] : workers)
    worker.join();
}

std::size_t TaskRunner::runnable() const {
  const std::size_t background_room = limits_.max_background > running_background_
                                          ? limits_.max_background - running_background_
                                          : 0;
  return normal_.size() + std::min(background_.size(), background_room);
}

void TaskRunner::join_ended() {
  for (const std::thread::id id : ended_) {
    const auto found = workers_.find(id);
    if (found != workers_.end()) {
      found->second.join();  // it is returning
      workers_.erase(found);
    }
  }
  ended_.clear();
}

bool TaskRunner::spawn(std::function<void()> task, TaskLane lane) {
  std::lock_guard lock(mutex_);
  if (stopping_)
    return false;
  join_ended();
  (lane == TaskLane::background ? background_ : normal_).push_back(std::move(task));
  if (idle_ < runnable() && workers_.size() < limits_.max_threads) {
    try {
      std::thread worker([this] { work(); });
      const std::thread::id id = worker.get_id();
      workers_.emplace(id, std::move(worker));
    } catch (const std::system_error&) {
      // No thread to give: the task waits for a busy one.
    }
  }
  wake_.notify_all();
  return true;
}

std::size_t TaskRunner::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size() - ended_.size();
}

void TaskRunner::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, limits_.idle_end, [this] { return stopping_ || runnable() > 0; });
    --idle_;
    if (!woken || runnable() == 0) {
      // Idle too long; or stopping with nothing this thread may run now (the
      // threads running background tasks run the rest of them).
      if (!stopping_)
        ended_.push_back(std::this_thread::get_id());
      return;
    }
    const bool background = normal_.empty();
    auto& queue = background ? background_ : normal_;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    running_background_ += background ? 1 : 0;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[swaylet] a command task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "[swaylet] a command task failed\n");
    }
    task = nullptr;  // what it holds goes before the next task
    lock.lock();
    if (background) {
      --running_background_;
      wake_.notify_all();  // another background task may start
    }
  }
}

}  // namespace swaylet_shell

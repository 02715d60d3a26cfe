#include "swaylet_shell/task_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace swaylet_shell {
namespace {

using namespace std::chrono_literals;

// Tasks that each wait until all of them have started can only all finish
// when no task queues behind a busy worker.
TEST(TaskRunner, WaitingTasksDoNotStarveEachOther) {
  constexpr int kTasks = 24;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::atomic<int> saw_everyone = 0;
  {
    TaskRunner runner;
    for (int i = 0; i < kTasks; ++i) {
      ASSERT_TRUE(runner.spawn([&] {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        if (changed.wait_for(lock, 10s, [&] { return started == kTasks; }))
          ++saw_everyone;
      }));
    }
  }
  EXPECT_EQ(saw_everyone.load(), kTasks);
}

TEST(TaskRunner, ReusesIdleWorkers) {
  TaskRunner runner;
  for (int i = 0; i < 5; ++i) {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    runner.spawn([&] {
      std::lock_guard lock(mutex);
      done = true;
      done_cv.notify_all();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done_cv.wait_for(lock, 5s, [&] { return done; }));
    lock.unlock();
    std::this_thread::sleep_for(5ms);  // let the worker go back to waiting
  }
  EXPECT_EQ(runner.worker_count(), 1u);
}

TEST(TaskRunner, FinishesQueuedTasksBeforeItIsDestroyed) {
  std::atomic<int> ran = 0;
  {
    TaskRunner runner;
    for (int i = 0; i < 10; ++i)
      runner.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(TaskRunner, StopFinishesTheQueueAndRefusesLaterTasks) {
  std::atomic<int> ran = 0;
  TaskRunner runner;
  for (int i = 0; i < 10; ++i)
    runner.spawn([&] {
      std::this_thread::sleep_for(1ms);
      ++ran;
    });
  runner.stop();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(runner.spawn([&] { ++ran; }));
  runner.stop();
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace swaylet_shell

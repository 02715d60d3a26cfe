/*
 * Checks how the task runner shares a bounded number of threads: tasks beyond the bound queue,
 * normal ones pass background ones, idle threads end, and a stop finishes the queue. Several tests
 * hold tasks at a Gate to freeze the runner in a known state, look at the worker count or the
 * start order, and open the gate before stopping, since a stop waits for blocked tasks. The gate
 * is declared before the runner, so it outlives the tasks that use it.
 */
#include "swaylet_shell/task_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace swaylet_shell {
namespace {

using namespace std::chrono_literals;

// Tasks that each wait until all of them have started can only all finish
// when no task queues behind a busy thread: so they do, up to the bound.
TEST(TaskRunner, WaitingTasksDoNotStarveEachOtherUpToTheBound) {
  const std::size_t bound = TaskRunner::Limits{}.max_threads;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t started = 0;
  std::atomic<std::size_t> saw_everyone = 0;
  {
    TaskRunner runner;
    for (std::size_t i = 0; i < bound; ++i) {
      ASSERT_TRUE(runner.spawn([&] {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Waiting gives up the mutex, so the next task can count itself. Were one task queued
        // behind the others, `started` would stay at bound - 1 and their waits would end after 10
        // s uncounted.
        if (changed.wait_for(lock, 10s, [&] { return started == bound; }))
          ++saw_everyone;
      }));
    }
  }
  EXPECT_EQ(saw_everyone.load(), bound);
}

// A gate that tasks wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> ran;  // in the order the tasks started
  std::size_t waiting = 0;

  // The task notes its name, then keeps its thread until the gate opens; the wait frees the mutex,
  // so other tasks can note theirs.
  std::function<void()> task(std::string name) {
    return [this, name] {
      std::unique_lock lock(mutex);
      ran.push_back(name);
      ++waiting;
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
      --waiting;
    };
  }
  // Counts tasks that have started, finished ones included, and gives false after 10 s.
  bool reached(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return ran.size() >= count; });
  }
  void let_go() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(TaskRunner, ABurstBeyondTheBoundWaitsForAThread) {
  Gate gate;
  TaskRunner runner({.max_threads = 3, .max_background = 1, .idle_end = 60s});
  for (int i = 0; i < 24; ++i)
    ASSERT_TRUE(runner.spawn(gate.task(std::to_string(i))));
  ASSERT_TRUE(gate.reached(3));
  // Three of the 24 tasks hold the threads and 21 are queued.
  EXPECT_EQ(runner.worker_count(), 3u);
  gate.let_go();
  runner.stop();
  EXPECT_EQ(gate.ran.size(), 24u);
}

TEST(TaskRunner, BackgroundTasksWaitBehindTheRestOnAFewThreads) {
  Gate gate;
  TaskRunner runner({.max_threads = 4, .max_background = 2, .idle_end = 60s});
  for (const char* name : {"b1", "b2", "b3", "b4"})
    ASSERT_TRUE(runner.spawn(gate.task(name), TaskLane::background));
  // Only b1 and b2 may run: the background lane is full at 2 of the 4 threads, so b3 and b4 queue.
  ASSERT_TRUE(gate.reached(2));
  // Two threads are left for the other commands, which start at once.
  ASSERT_TRUE(runner.spawn(gate.task("n1")));
  ASSERT_TRUE(runner.spawn(gate.task("n2")));
  ASSERT_TRUE(gate.reached(4));
  EXPECT_LE(runner.worker_count(), 4u);
  gate.let_go();
  runner.stop();
  ASSERT_EQ(gate.ran.size(), 6u);
  // In the order their threads came to them: two at a time.
  std::sort(gate.ran.begin(), gate.ran.begin() + 2);
  // Two threads may note their names in either order, so each pair is sorted before comparing; b3
  // and b4 come last and are only counted.
  std::sort(gate.ran.begin() + 2, gate.ran.begin() + 4);
  EXPECT_EQ(std::vector<std::string>(gate.ran.begin(), gate.ran.begin() + 4),
            (std::vector<std::string>{"b1", "b2", "n1", "n2"}));
}

TEST(TaskRunner, NormalTasksGoBeforeBackgroundOnesThatCameEarlier) {
  Gate first;
  TaskRunner runner({.max_threads = 1, .max_background = 1, .idle_end = 60s});
  // The single thread is held busy while both tasks queue up, so the order shows which one the
  // runner picks first.
  ASSERT_TRUE(runner.spawn(first.task("busy")));
  ASSERT_TRUE(first.reached(1));
  std::mutex mutex;
  std::vector<std::string> order;
  const auto note = [&](const char* name) {
    return [&, name] {
      std::lock_guard lock(mutex);
      order.emplace_back(name);
    };
  };
  ASSERT_TRUE(runner.spawn(note("background"), TaskLane::background));
  ASSERT_TRUE(runner.spawn(note("normal")));
  first.let_go();
  runner.stop();
  EXPECT_EQ(order, (std::vector<std::string>{"normal", "background"}));
}

TEST(TaskRunner, IdleThreadsEnd) {
  Gate gate;
  TaskRunner runner({.max_threads = 8, .max_background = 2, .idle_end = 50ms});
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(runner.spawn(gate.task(std::to_string(i))));
  ASSERT_TRUE(gate.reached(6));
  EXPECT_EQ(runner.worker_count(), 6u);
  gate.let_go();
  // Polls for about 10 s at most (1000 times 10 ms), since the threads end on their own some time
  // after 50 ms of idling.
  for (int i = 0; i < 1000 && runner.worker_count() > 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(runner.worker_count(), 0u);
  // Work that comes later gets a thread again.
  std::atomic<bool> ran = false;
  ASSERT_TRUE(runner.spawn([&] { ran = true; }));
  runner.stop();
  EXPECT_TRUE(ran);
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
      // Notified under the lock, so the test cannot go on and end this round's variables while the
      // task still uses them.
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
      runner.spawn([&] { ++ran; }, i % 2 == 0 ? TaskLane::normal : TaskLane::background);
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(TaskRunner, StopFinishesTheQueueAndRefusesLaterTasks) {
  std::atomic<int> ran = 0;
  TaskRunner runner;
  // The 1 ms naps make it likely that tasks are still queued when stop() is called, so a count of
  // ten shows that it waits for them.
  for (int i = 0; i < 10; ++i)
    runner.spawn([&] {
      std::this_thread::sleep_for(1ms);
      ++ran;
    });
  runner.stop();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(runner.spawn([&] { ++ran; }));
  // A second stop is allowed and runs nothing more.
  runner.stop();
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace swaylet_shell

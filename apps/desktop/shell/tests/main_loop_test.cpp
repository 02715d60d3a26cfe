/*
 * Drives a loop that takes closures from other threads and runs them on the thread that owns it.
 * Work posted on the main thread runs inline, while work from elsewhere waits in a queue until
 * run() reaches it. Exit requests from other threads take their place in that same queue, so what
 * was posted earlier still runs and what comes later is dropped. The tests also cover callers that
 * block for an answer.
 */
#include "swaylet_shell/main_loop.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace swaylet_shell {
namespace {

using namespace std::chrono_literals;

TEST(MainLoop, PostOnTheMainThreadRunsAtOnce) {
  MainLoop loop;
  bool ran = false;
  ASSERT_TRUE(loop.post([&] { ran = true; }).has_value());
  EXPECT_TRUE(ran);
}

TEST(MainLoop, ExitWithoutCodeIsRefusedAndQuitEndsWithItsCode) {
  MainLoop loop;
  EXPECT_FALSE(loop.request_exit(std::nullopt));
  std::jthread other([&] {
    EXPECT_FALSE(loop.request_exit(std::nullopt));
    // The pause gives run() time to start, so the refused request meets a live loop that must keep
    // going.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(loop.request_exit(0));
  });
  EXPECT_EQ(loop.run(), 0);
}

TEST(MainLoop, ExitRequestedBeforeRunEndsTheRunAtOnce) {
  MainLoop loop;
  ASSERT_TRUE(loop.post([&] { EXPECT_TRUE(loop.request_exit(1)); }).has_value());
  bool queued_ran = false;
  // Joining first guarantees that the closure is in the queue before run() starts, so it is
  // skipped because of the exit and not because it came late.
  std::thread([&] { (void)loop.post([&] { queued_ran = true; }); }).join();
  // Without the early exit this run would never return.
  EXPECT_EQ(loop.run(), 1);
  EXPECT_FALSE(queued_ran);
  EXPECT_FALSE(loop.post([] {}).has_value());
}

TEST(MainLoop, ClosuresPostedFromOtherThreadsRunOnTheMainThreadInOrder) {
  MainLoop loop;
  std::vector<int> order;
  std::jthread other([&] {
    for (int i = 0; i < 50; ++i) {
      // The index is captured by value because the loop variable moves on before the closure runs.
      // The vector needs no lock, as only the main thread touches it until run() returns.
      loop.post([&, i] {
        EXPECT_TRUE(loop.on_main_thread());
        order.push_back(i);
      });
    }
    // Queued behind all 50 closures, so run() returns 3 only after the last of them.
    loop.request_exit(3);
  });
  EXPECT_EQ(loop.run(), 3);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(order[i], i);
}

TEST(MainLoop, TaskGetsTheMainThreadsAnswer) {
  MainLoop loop;
  std::expected<int, std::string> answer;
  std::jthread task([&] {
    answer = loop.call<int>([&] { return loop.on_main_thread() ? 42 : -1; });
    loop.request_exit(0);
  });
  loop.run();
  // The answer is written on the task thread, so it may be read only after the join.
  task.join();
  EXPECT_EQ(answer, 42);
}

TEST(MainLoop, TaskTimesOutWhenTheMainThreadIsBusy) {
  MainLoop loop;
  std::expected<int, std::string> answer;
  // Taken before the thread starts, so the measured wait can't come out shorter than the time
  // spent in call.
  auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  std::jthread task([&] {
    answer = loop.call<int>([] { return 1; });
    waited = std::chrono::steady_clock::now() - started;
    loop.request_exit(0);
  });
  // The loop is not running yet: nothing answers within the deadline.
  task.join();
  // The exit request is already queued by now, which lets this run return.
  loop.run();
  EXPECT_EQ(answer, std::unexpected(std::string("timed out waiting on channel")));
  EXPECT_GE(waited, kMainThreadAnswerDeadline);
}

TEST(MainLoop, ClosuresQueuedBehindAQuitAreDroppedAndTheirWaitersTold) {
  MainLoop loop;
  std::expected<int, std::string> answer;
  std::jthread task([&] {
    // Made off the main thread, so the quit is queued ahead of the call that follows it.
    loop.request_exit(0);
    answer = loop.call<int>([] { return 1; });
  });
  std::this_thread::sleep_for(100ms);  // both closures are queued before the loop runs
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(loop.run(), 0);
  task.join();
  EXPECT_EQ(answer, std::unexpected(std::string("channel is empty and sending half is closed")));
  // The waiter must be released when the loop drops its closure, with an error text different from
  // the timeout's.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_EQ(loop.post([] {}), std::unexpected(std::string(kLoopEndedText)));
}

}  // namespace
}  // namespace swaylet_shell

#include "app/app_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace swaylet_desktop::controller {
namespace {

using namespace std::chrono_literals;

TEST(Threads, FinishedThreadsAreReapedWhenTheNextStarts) {
  Threads threads;
  std::atomic<bool> release{false};
  threads.start([&] {
    while (!release)
      std::this_thread::sleep_for(1ms);
  });
  // A sync per gallery opening: each ends before the next begins.
  for (int job = 0; job < 50; ++job) {
    std::promise<void> ran;
    auto done = ran.get_future();
    threads.start([&ran] { ran.set_value(); });
    done.wait();
    // Time to leave its body, after which the next start joins it.
    std::this_thread::sleep_for(2ms);
  }
  // The long one and the last few short ones (which may still be leaving on a
  // busy machine), not all fifty.
  EXPECT_LE(threads.count(), 5u);
  release = true;
  threads.stop();
  EXPECT_EQ(threads.count(), 0u);
}

TEST(Threads, StopWaitsForWorkInFlightAndAbandonEndsIt) {
  Threads threads;
  std::atomic<int> posts{0};
  threads.start_ticker(1h, [&] { ++posts; });
  // A job that watches the abandon token, as a transfer does.
  auto job = [&threads](std::promise<bool>& done) {
    return [&threads, &done] {
      std::stop_token token = threads.abandon_token();
      for (int waited = 0; waited < 200 && !token.stop_requested(); ++waited)
        std::this_thread::sleep_for(1ms);
      done.set_value(token.stop_requested());
    };
  };
  std::promise<bool> first;
  threads.start(job(first));
  threads.stop();
  // stop() woke the ticker and waited for the job, which ran to its end.
  EXPECT_FALSE(first.get_future().get());
  EXPECT_EQ(posts, 0);

  // A stopped set starts nothing more: the quit case has a set of its own.
  Threads quitting;
  std::promise<bool> second;
  auto abandoned = second.get_future();
  ASSERT_TRUE(quitting.start([&quitting, &second] {
    std::stop_token token = quitting.abandon_token();
    while (!token.stop_requested())
      std::this_thread::sleep_for(1ms);
    second.set_value(true);
  }));
  quitting.abandon();
  // The job gives up while the threads are still held.
  EXPECT_EQ(abandoned.wait_for(10s), std::future_status::ready);
  quitting.stop();
}

// Waits for `done` on a busy machine; false after a minute.
bool eventually(const std::function<bool()>& done) {
  for (int waited = 0; waited < 60'000; ++waited) {
    if (done())
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

TEST(TickSchedule, ATickIsPostedWhenDueThenNotAgainUntilAskedFor) {
  Threads threads;
  TickSchedule schedule;
  std::atomic<int> posts{0};
  schedule.due_now();  // asked before the start: the first tick comes after its hour
  threads.start_scheduled(schedule, 1h, [&] { ++posts; });
  // An event brings the far moment forward.
  schedule.due_now();
  ASSERT_TRUE(eventually([&] { return posts == 1; }));
  // Posted: nothing is due until the tick or an event asks.
  EXPECT_FALSE(schedule.next().has_value());

  // A later moment than one already asked for changes nothing.
  schedule.due_in(1h);
  const auto asked = schedule.next();
  schedule.due_in(2h);
  EXPECT_EQ(schedule.next(), asked);
  schedule.due_in(0ms);
  ASSERT_TRUE(eventually([&] { return posts == 2; }));
  // A thread with nothing due still ends at stop.
  threads.stop();
  EXPECT_EQ(posts, 2);
}

}  // namespace
}  // namespace swaylet_desktop::controller

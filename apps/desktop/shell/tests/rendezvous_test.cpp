/*
 * Checks the one-answer channel between two threads: an answer arrives even if sent before the
 * wait, a silent sender lets the wait run to its deadline, and a dropped sender ends it early.
 * Each channel test makes a sender and receiver pair and reads the outcome on the receiving side.
 */
#include "swaylet_shell/rendezvous.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace swaylet_shell {
namespace {

using namespace std::chrono_literals;

TEST(Rendezvous, ErrorTexts) {
  EXPECT_EQ(to_string(ChannelError::timed_out), "timed out waiting on channel");
  EXPECT_EQ(to_string(ChannelError::disconnected), "channel is empty and sending half is closed");
}

TEST(Rendezvous, DeliversAnAnswerSentFromAnotherThread) {
  auto [sender, receiver] = make_rendezvous<std::string>();
  std::jthread answer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.send("done");
  });
  auto got = receiver.receive_for(5s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "done");
}

TEST(Rendezvous, AnswerSentBeforeTheWaitIsKept) {
  auto [sender, receiver] = make_rendezvous<int>();
  EXPECT_TRUE(sender.send(7));
  // The channel holds one answer: 7 stays, 8 is turned away, and a wait of 0 ms still finds the 7.
  EXPECT_FALSE(sender.send(8));
  EXPECT_EQ(receiver.receive_for(0ms), 7);
}

TEST(Rendezvous, TimesOutWhileTheSenderIsStillAlive) {
  auto [sender, receiver] = make_rendezvous<int>();
  auto start = std::chrono::steady_clock::now();
  auto got = receiver.receive_until(start + 50ms);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), ChannelError::timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(Rendezvous, DroppedSenderEndsTheWaitAtOnce) {
  auto [sender, receiver] = make_rendezvous<int>();
  std::jthread drop([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    // The sender ends with this local while the receiver waits; staying under 4 s of a 5 s wait
    // shows that the drop, not the deadline, ended it.
    auto gone = std::move(s);
  });
  auto start = std::chrono::steady_clock::now();
  auto got = receiver.receive_for(5s);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), ChannelError::disconnected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

}  // namespace
}  // namespace swaylet_shell

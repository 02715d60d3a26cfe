#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace swaylet_shell {

// How long a task waits for an answer from the main thread.
inline constexpr std::chrono::seconds kMainThreadAnswerDeadline{5};

enum class ChannelError { timed_out, disconnected };

constexpr std::string_view to_string(ChannelError error) {
  switch (error) {
    case ChannelError::timed_out:
      return "timed out waiting on channel";
    case ChannelError::disconnected:
      return "channel is empty and sending half is closed";
  }
  return "channel error";
}

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_alive = true;
};
}  // namespace detail

// The sending half: answers at most once. Dropping it unanswered wakes the
// receiver with `disconnected`, so a closure that never runs does not leave its
// waiter hanging for the whole deadline.
template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // False when this sender already answered or was moved from.
  bool send(T value) {
    if (!state_)
      return false;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
    return true;
  }

 private:
  void close() {
    if (!state_)
      return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::expected<T, ChannelError> receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    bool woke = state_->ready.wait_until(
        lock, deadline, [&] { return state_->value.has_value() || !state_->sender_alive; });
    if (state_->value) {
      T value = std::move(*state_->value);
      state_->value.reset();
      return value;
    }
    if (!woke)
      return std::unexpected(ChannelError::timed_out);
    return std::unexpected(ChannelError::disconnected);
  }

  std::expected<T, ChannelError> receive_for(std::chrono::steady_clock::duration timeout) {
    return receive_until(std::chrono::steady_clock::now() + timeout);
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A one-answer channel between a waiting task and a closure on the main thread.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_rendezvous() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace swaylet_shell

#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_shell {

class MainLoop;

// Where the guard of one application lives: a folder of the user's own (mode
// 0700) under the runtime folder, holding the socket and the lock file.
struct InstancePaths {
  std::filesystem::path folder;
  std::filesystem::path socket;
  std::filesystem::path lock;
};
InstancePaths instance_paths(std::string_view app_id);

// The one-running-instance guard. The first launch listens on a Unix socket;
// a later launch connects, hands over its arguments and is told to exit. Both
// sides check that the other end belongs to the same user. A lock file keeps
// two launches that start at the same moment from both becoming the first.
class SingleInstance {
 public:
  // Answers a guard that either handed this launch's arguments to a running
  // instance (`handed_over()`: the caller exits with code 0) or made this
  // process the running instance. When the running instance cannot be reached
  // for another reason the launch goes on without listening, with a message.
  static SingleInstance claim(std::string_view app_id, std::span<const std::string> args);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  bool handed_over() const { return handed_over_; }
  bool listening() const;

  // Delivers the arguments of each later launch to `on_second_launch` on the
  // main thread.
  void start(MainLoop& loop, std::function<void(std::vector<std::string>)> on_second_launch);
  // Stops listening and removes the socket: a later launch finds nobody and
  // becomes the running instance itself. Call it before anything slow at exit.
  void stop();

 private:
  SingleInstance() = default;
  struct Listener;
  bool handed_over_ = false;
  std::unique_ptr<Listener> listener_;
};

// The wire form of a launch's arguments (exposed for tests): a count and
// length-prefixed texts, little-endian 32-bit numbers.
std::string encode_arguments(std::span<const std::string> args);
std::expected<std::vector<std::string>, std::string> decode_arguments(std::string_view bytes);

}  // namespace swaylet_shell

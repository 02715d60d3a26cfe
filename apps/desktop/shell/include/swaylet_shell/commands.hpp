#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "swaylet_core/json.hpp"

namespace swaylet_shell {

using Json = swaylet_core::json::Value;
// A command's answer: a JSON value, or an error text the view shows or maps.
using CommandResult = std::expected<Json, std::string>;

inline constexpr std::string_view kNoAnswerText = "the command ended without answering";

// Answers one call exactly once, from any thread. Dropped unanswered it
// answers kNoAnswerText, so the page's promise never hangs.
class Responder {
 public:
  using Deliver = std::function<void(CommandResult)>;
  explicit Responder(Deliver deliver);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(CommandResult result);
  void ok(Json value) { answer(std::move(value)); }
  void error(std::string text) { answer(std::unexpected(std::move(text))); }
  bool answered() const { return !deliver_; }

 private:
  Deliver deliver_;
};

// One call from a web view, as it reaches the application.
struct Invocation {
  std::string command;       // name as sent
  Json args;                 // the arguments object
  std::string window_label;  // of the hosting window, never taken from the page
  Responder responder;
};

class Shell;

// What a command may use besides its arguments.
struct CallContext {
  Shell& shell;
  std::string window_label;
};

// A short command: runs on the main thread and answers when it returns.
using InlineCommand = std::function<CommandResult(const Json& args, const CallContext& call)>;
// A command that waits (network, disk, the main thread): runs on the task
// runner. It may use Shell::loop().call() to get work done on the main thread.
using TaskCommand = InlineCommand;
// A catch-all for application commands: answers whether it took the call (it
// then owns the responder). Names nobody takes get "Command <name> not found".
using InvokeHandler = std::function<bool(Invocation& call, Shell& shell)>;

// A plugin command: takes its arguments and the calling window, runs on the
// main thread.
using PluginCommand = std::function<CommandResult(const Json& args, const CallContext& call)>;

// The shell's plugins by name, each with the commands this shell implements.
class PluginRegistry {
 public:
  void add_plugin(std::string name);
  void add_command(std::string plugin, std::string command, PluginCommand handler);
  // "plugin <name> not found" / "Command <command> not found" when missing.
  std::expected<const PluginCommand*, std::string> find(std::string_view plugin,
                                                        std::string_view command) const;

 private:
  std::map<std::string, std::map<std::string, PluginCommand, std::less<>>, std::less<>> plugins_;
};

}  // namespace swaylet_shell

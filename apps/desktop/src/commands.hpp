#pragma once

// The commands the web views invoke by name: the table of every command with
// its argument readers, and the ones the application core answers itself.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_shell {
class Shell;
}

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::commands {

using Json = swaylet_core::json::Value;
using Reply = std::expected<Json, std::string>;

// Where a command runs: inline on the main thread, as a task on the task
// runner, or as a task behind every other (work no one waits on at once).
enum class Runs { inline_on_main, task, background_task };

// A command's body. Most take only their arguments; those that answer for
// the window that called (a small window reporting its size, say) take its
// label too: the shell names the window, never the page.
class Handler {
 public:
  using Plain = Reply (*)(controller::App& app, const Json& args);
  using FromWindow = Reply (*)(controller::App& app, const Json& args, std::string_view caller);
  constexpr Handler(Plain plain) : plain_(plain) {}
  constexpr Handler(FromWindow from_window) : from_window_(from_window) {}
  Reply operator()(controller::App& app, const Json& args, std::string_view caller) const {
    return from_window_ ? from_window_(app, args, caller) : plain_(app, args);
  }

 private:
  Plain plain_ = nullptr;
  FromWindow from_window_ = nullptr;
};

struct Command {
  std::string_view name;
  Runs runs;
  Handler run;
};

// Every command, in the order of the command table.
const std::vector<Command>& table();
const Command* find(std::string_view name);

// One call as the shell makes it, run where it is (tests call this directly),
// from the window labelled `caller`. A name outside the table gets "Command
// <name> not found".
Reply invoke(controller::App& app, std::string_view name, const Json& args,
             std::string_view caller = "");

// Registers the table with the shell: inline commands on the main thread,
// task commands on the task runner; each gets the calling window's label.
void register_all(swaylet_shell::Shell& shell, controller::App& app);

// For a task command: runs `work` on the main thread and waits for its answer
// until `limit` after posting. A closure dropped unanswered, an answer that
// never comes and a loop that takes no more closures each answer their text.
Reply answer_from_main(controller::App& app, std::function<Reply()> work,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));
inline constexpr std::string_view kTimedOutText = "timed out waiting on channel";
inline constexpr std::string_view kDroppedText = "channel is empty and sending half is closed";

// The argument texts of the shell's reader.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view message);

}  // namespace swaylet_desktop::commands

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

enum class Runs { inline_on_main, task };

struct Command {
  std::string_view name;
  Runs runs;
  Reply (*run)(controller::App& app, const Json& args);
};

// Every command, in the order of the command table.
const std::vector<Command>& table();
const Command* find(std::string_view name);

// One call as the shell makes it, run where it is (tests call this directly).
// A name outside the table gets "Command <name> not found".
Reply invoke(controller::App& app, std::string_view name, const Json& args);

// Registers the table with the shell: inline commands on the main thread,
// task commands on the task runner.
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

/*
 * Delivers at most one answer per command call and finds plugin commands by plugin and command
 * name. A Responder that is destroyed or overwritten while still unanswered sends an error, so a
 * forgotten call does not leave its caller waiting.
 */
#include "swaylet_shell/commands.hpp"

#include <fmt/format.h>

namespace swaylet_shell {

Responder::Responder(Deliver deliver) : deliver_(std::move(deliver)) {}

Responder::Responder(Responder&& other) noexcept : deliver_(std::move(other.deliver_)) {
  // A moved-from callable is not promised to be empty; without this both objects could answer.
  other.deliver_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (deliver_)
      answer(std::unexpected(std::string(kNoAnswerText)));
    deliver_ = std::move(other.deliver_);
    other.deliver_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (deliver_)
    answer(std::unexpected(std::string(kNoAnswerText)));
}

void Responder::answer(CommandResult result) {
  if (!deliver_)
    return;
  // Emptied before the call, so an answer made from inside the callback finds nothing left to
  // deliver.
  Deliver deliver = std::move(deliver_);
  deliver_ = nullptr;
  deliver(std::move(result));
}

void PluginRegistry::add_plugin(std::string name) {
  // A plugin already present keeps its commands.
  plugins_.try_emplace(std::move(name));
}

void PluginRegistry::add_command(std::string plugin, std::string command, PluginCommand handler) {
  // Adds the plugin if needed and replaces a handler of the same name.
  plugins_[std::move(plugin)][std::move(command)] = std::move(handler);
}

std::expected<const PluginCommand*, std::string> PluginRegistry::find(
    std::string_view plugin, std::string_view command) const {
  auto found_plugin = plugins_.find(plugin);
  if (found_plugin == plugins_.end()) {
    return std::unexpected(fmt::format("plugin {} not found", plugin));
  }
  auto found_command = found_plugin->second.find(command);
  if (found_command == found_plugin->second.end()) {
    return std::unexpected(fmt::format("Command {} not found", command));
  }
  return &found_command->second;
}

}  // namespace swaylet_shell

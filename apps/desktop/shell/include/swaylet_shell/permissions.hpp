#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_shell {

// Whether a call comes from one of our own pages or from any other page.
struct CallOrigin {
  bool local = true;
  std::string url;  // the calling page's address (used for remote grants)

  static CallOrigin own_page() { return {true, {}}; }
  static CallOrigin remote(std::string page_url) { return {false, std::move(page_url)}; }
};

// One grant of a command: from which kind of page and to which windows.
struct ResolvedCommand {
  bool local_context = true;       // local pages only
  std::string remote_url_pattern;  // glob over the page URL when not local
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

// Full command name ("plugin:window|set_size") to its grants. std::map orders
// keys bytewise, shorter key first on a common prefix.
using CommandTable = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

// Whole-text, case-sensitive glob match: "*", "?" and bracket expressions are
// special, every other character matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// One command as a web view sent it, with where it came from.
struct CallSite {
  std::string_view command;       // full name as sent
  std::string_view window_label;  // from the hosting window, never from the page
  std::string_view webview_label;
  CallOrigin origin;
};

// Splits "plugin:<plugin>|<command>"; nullopt for an application command.
struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name);

class Authority {
 public:
  Authority() = default;
  Authority(CommandTable allowed, CommandTable denied, bool app_commands_in_table);

  // The grants of the allowed table that cover this call; empty means no access.
  std::vector<const ResolvedCommand*> resolve(const CallSite& call) const;

  // nullopt when the call may run, otherwise the refusal text.
  std::optional<std::string> refusal(const CallSite& call) const;

  const CommandTable& allowed() const { return allowed_; }
  const CommandTable& denied() const { return denied_; }
  bool app_commands_in_table() const { return app_commands_in_table_; }

 private:
  CommandTable allowed_;
  CommandTable denied_;
  bool app_commands_in_table_ = false;
};

}  // namespace swaylet_shell

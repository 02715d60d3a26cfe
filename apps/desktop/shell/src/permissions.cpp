/*
 * Decides whether a page may run a command. Authority::refusal works out whether the call needs a
 * grant at all, and resolve collects the grants whose page context and target window fit, with
 * glob_match comparing the patterns. A denied command name outweighs its grants.
 */
#include "swaylet_shell/permissions.hpp"

#include <fmt/format.h>

namespace swaylet_shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Matches one bracket expression at pattern[pos] ('[' included) against c.
// Answers the position after the closing ']' and whether c matched; nullopt
// when the bracket is not closed, so the '[' counts as a plain character.
std::optional<std::pair<std::size_t, bool>> match_bracket(std::string_view pattern, std::size_t pos,
                                                          char c) {
  std::size_t i = pos + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  // A ']' in first place, also after the negation sign, is a member and not the end, so "[]]"
  // matches a ']'.
  bool first = true;
  while (i < pattern.size()) {
    char lo = pattern[i];
    if (lo == ']' && !first) {
      // Negation flips the result: "[!a-c]" against 'b' has matched and negated both true, which
      // gives false.
      return std::pair{i + 1, matched != negated};
    }
    first = false;
    // A '-' forms a range only with a character other than ']' after it, so "[a-]" means 'a' or
    // '-'.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      char hi = pattern[i + 2];
      if (lo <= c && c <= hi)
        matched = true;
      i += 3;
    } else {
      if (lo == c)
        matched = true;
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace

// The pattern must cover the whole text, and '*' also crosses slashes. With "a*bc" on "abbc", the
// star first takes nothing, 'c' then fails against the second 'b', and the retry with the star
// holding one 'b' succeeds.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after the last '*' when a later part fails to match.
  std::optional<std::size_t> star_p;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char pc = pattern[p];
      if (pc == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        if (auto bracket = match_bracket(pattern, p, text[t])) {
          if (bracket->second) {
            p = bracket->first;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // Also reached when the pattern is used up with text left over.
    if (!star_p)
      return false;
    p = *star_p;
    // The star takes one more character. Only the latest star is remembered, since giving an
    // earlier one more text could find nothing new.
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// "plugin:window|hide" gives "window" and "hide"; without a bar the command part is empty.
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name) {
  if (!full_name.starts_with(kPluginPrefix))
    return std::nullopt;
  std::string_view rest = full_name.substr(kPluginPrefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos)
    return PluginCommandName{rest, {}};
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

Authority::Authority(CommandTable allowed, CommandTable denied, bool app_commands_in_table)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      app_commands_in_table_(app_commands_in_table) {}

// The pointers lead into the table of allowed commands, so they last only as long as that table
// does.
std::vector<const ResolvedCommand*> Authority::resolve(const CallSite& call) const {
  std::vector<const ResolvedCommand*> kept;
  if (denied_.contains(call.command))
    return kept;
  auto entry = allowed_.find(call.command);
  if (entry == allowed_.end())
    return kept;
  // A local grant does not serve a remote page, nor a remote grant a local one. Beyond that, one
  // fitting webview or window pattern is enough.
  for (const ResolvedCommand& grant : entry->second) {
    bool context_matches =
        grant.local_context
            ? call.origin.local
            : (!call.origin.local && glob_match(grant.remote_url_pattern, call.origin.url));
    if (!context_matches)
      continue;
    bool target_matches = false;
    for (const std::string& pattern : grant.webview_patterns) {
      if (glob_match(pattern, call.webview_label)) {
        target_matches = true;
        break;
      }
    }
    for (const std::string& pattern : grant.window_patterns) {
      if (target_matches)
        break;
      if (glob_match(pattern, call.window_label))
        target_matches = true;
    }
    if (target_matches)
      kept.push_back(&grant);
  }
  return kept;
}

// A local page calling an application command while app_commands_in_table_ is off passes without a
// lookup; other calls need at least one grant.
std::optional<std::string> Authority::refusal(const CallSite& call) const {
  bool needs_lookup = split_plugin_command(call.command).has_value() || app_commands_in_table_ ||
                      !call.origin.local;
  if (!needs_lookup || !resolve(call).empty())
    return std::nullopt;
  return fmt::format("Command {} not allowed by ACL", call.command);
}

}  // namespace swaylet_shell

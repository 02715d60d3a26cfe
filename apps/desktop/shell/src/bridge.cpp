/*
 * Carries calls and events between web pages and the native shell, and decides which addresses
 * belong to the app itself. The script gives a page an object whose invoke posts a command; the
 * text of such a message is validated here, and the result is written as an "ok" or "error" reply
 * that the script unpacks again. Events travel the other way as small scripts that call emit. The
 * remaining functions build and recognise app addresses, map them to asset paths and put a content
 * policy into HTML.
 */
#include "swaylet_shell/bridge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace swaylet_shell {
namespace json = swaylet_core::json;

namespace {

// Does nothing if the bridge is already installed, so a second run keeps the existing listeners,
// or if the page has no message handler. An "error" reply becomes a rejected promise, and a
// missing "ok" becomes null. Each listen call wraps its callback anew, so a callback added twice
// is removed one registration at a time. emit walks a copy of the set, which lets listeners
// unsubscribe while it runs, and one that throws does not stop the others.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__SWAYLET__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.swaylet) {
    return;
  }
  const handler = window.webkit.messageHandlers.swaylet;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();
  const api = {
    invoke(cmd, args) {
      const message = { cmd: String(cmd), args: args === undefined ? {} : args };
      return post(message).then((reply) => {
        if (reply && Object.prototype.hasOwnProperty.call(reply, "error")) {
          throw reply.error;
        }
        return reply && reply.ok !== undefined ? reply.ok : null;
      });
    },
    listen(event, callback) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (payload) => callback(payload);
      listeners.get(name).add(entry);
      return () => {
        const set = listeners.get(name);
        if (set) set.delete(entry);
      };
    },
    emit(event, payload) {
      const set = listeners.get(String(event));
      if (!set) return;
      for (const entry of Array.from(set)) {
        try {
          entry(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, "__SWAYLET__", {
    value: Object.freeze(api),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Each input character is handled once, so the '&' of an entity just written is not escaped again.
// Single quotes pass unchanged, so the result belongs inside double quotes.
std::string html_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view bridge_script() {
  return kBridgeScript;
}

// The leading check turns the event into a no-op on a page where the bridge is not installed.
std::string event_script(std::string_view event, const Json& payload) {
  // JSON texts are JavaScript expressions, so they can be spliced in as they are.
  return fmt::format("window.__SWAYLET__ && window.__SWAYLET__.emit({}, {});", json::quote(event),
                     json::write_compact(payload));
}

std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(std::string("invalid bridge message"));
  }
  const Json* cmd = parsed->find("cmd");
  if (!cmd || !cmd->is_string())
    return std::unexpected(std::string("invalid bridge message"));
  const Json* args = parsed->find("args");
  // Absent and null arguments both become an empty object below, so handlers see an object in
  // every case; an array or a string is refused.
  if (args && !args->is_null() && !args->is_object()) {
    return std::unexpected(std::string("invalid bridge message: args must be an object"));
  }
  return BridgeMessage{cmd->as_string(), args && args->is_object() ? *args : Json(json::Object{})};
}

// The two keys must match what invoke in the bridge script looks for.
std::string reply_json(const CommandResult& result) {
  if (result)
    return "{\"ok\":" + json::write_compact(*result) + "}";
  return "{\"error\":" + json::quote(result.error()) + "}";
}

std::string app_url(std::string_view page) {
  while (!page.empty() && page.front() == '/')
    page.remove_prefix(1);
  return fmt::format("{}/{}", kAppOrigin, page);
}

bool is_app_url(std::string_view url) {
  std::string prefix = std::string(kAppOrigin);
  // Only the origin part is compared without regard to case, and kAppOrigin itself must be lower
  // case to match.
  if (url.size() < prefix.size() || lower(url.substr(0, prefix.size())) != prefix)
    return false;
  std::string_view rest = url.substr(prefix.size());
  // The origin has to end here; otherwise a longer host name that merely starts with it would pass
  // as ours.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

CallOrigin origin_of_page(std::string_view page_url) {
  if (is_app_url(page_url))
    return CallOrigin::own_page();
  return CallOrigin::remote(std::string(page_url));
}

std::optional<std::string> asset_path_of(std::string_view url) {
  if (!is_app_url(url))
    return std::nullopt;
  // The origin matched without regard to case but has the same length, so cutting by size is
  // enough.
  std::string_view path = url.substr(kAppOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  if (path.empty())
    return std::string("index.html");
  // Percent-escapes and parent steps have no place in our own file names.
  if (path.find('%') != std::string_view::npos || path.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t start = 0;
  // "<=" lets a trailing slash through for one more round: "a/" reaches start 2, finds an empty
  // part and is refused, as "a//b" is.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash - start);
    if (part == ".." || part == "." || part.empty())
      return std::nullopt;
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  return std::string(path);
}

// Puts the policy right after the opening head tag, because a policy in a meta tag does not cover
// content that comes before it. HTML without such a tag gets it at the very front.
std::string with_policy_meta(std::string_view html, std::string_view policy) {
  std::string meta = fmt::format(R"(<meta http-equiv="Content-Security-Policy" content="{}">)",
                                 html_attribute(policy));
  // Lower-casing keeps the length, so positions found in this copy also hold in html.
  std::string lowered = lower(html);
  for (std::size_t head = lowered.find("<head"); head != std::string::npos;
       head = lowered.find("<head", head + 1)) {
    char after = head + 5 < lowered.size() ? lowered[head + 5] : '\0';
    if (after != '>' && !std::isspace(static_cast<unsigned char>(after)))
      continue;  // <header>
    std::size_t close = lowered.find('>', head);
    if (close == std::string::npos)
      break;
    std::string out(html);
    out.insert(close + 1, meta);
    return out;
  }
  return meta + std::string(html);
}

}  // namespace swaylet_shell

#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "swaylet_shell/commands.hpp"
#include "swaylet_shell/permissions.hpp"

namespace swaylet_shell {

// The name of the script message handler the pages post their calls to.
inline constexpr std::string_view kBridgeHandlerName = "swaylet";

// The private scheme that serves the embedded web interface, and its origin.
inline constexpr std::string_view kAppScheme = "swaylet-app";
inline constexpr std::string_view kAppOrigin = "swaylet-app://localhost";

// The user script that defines window.__SWAYLET__ (invoke, listen, emit) in
// every page of our views. It runs as a user script, so the page's content
// security policy does not apply to it.
std::string_view bridge_script();

// The script that delivers one event to a page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// A call as a page posts it: {"cmd": text, "args": object (optional)}.
struct BridgeMessage {
  std::string command;
  Json args;
};
std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view json_text);

// {"ok": value} or {"error": text}, as the page's invoke() unwraps it.
std::string reply_json(const CommandResult& result);

// "swaylet-app://localhost/" followed by the page ("index.html?page=main").
std::string app_url(std::string_view page);

// Whether an address belongs to our own pages: our scheme, our host, any path.
bool is_app_url(std::string_view url);

// Our pages are local; any other page (or none) is remote.
CallOrigin origin_of_page(std::string_view page_url);

// The embedded file an address of our scheme asks for ("" or "/" means
// "index.html"); nullopt for an address outside our pages or a path that
// climbs out of the folder.
std::optional<std::string> asset_path_of(std::string_view url);

// Puts the policy into the page as a meta element too, as a second line of
// defence should a response ever lose its header.
std::string with_policy_meta(std::string_view html, std::string_view policy);

}  // namespace swaylet_shell

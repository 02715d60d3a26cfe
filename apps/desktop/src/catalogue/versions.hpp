#pragma once

// The version and about commands as the application runs them: the notice
// of a newer release, the release-notes bookkeeping, the about information
// with the maker's links, and the dormant self-update. The rules live in
// `updates`; this module hands them the state, the desktop and the version.

#include <expected>
#include <string>
#include <string_view>

#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::versions {

using Json = swaylet_core::json::Value;

// {"version", "note"} for a newer release of this system, or null.
Json new_version(controller::App& app);
// The download page, else the product page; the error names the second failure.
std::expected<void, std::string> open_download_page(controller::App& app);

// The running version while its release notes are unseen, else null.
Json whats_new_pending(controller::App& app);
// Marks the running version's notes as seen (and announced) and saves.
void whats_new_seen(controller::App& app);

Json about_info(controller::App& app);
std::expected<void, std::string> open_about_link(controller::App& app, std::string_view kind);

// No update feed is configured: a check finds nothing and changes nothing.
void check_for_updates(controller::App& app);
// Installs the update a check found; with none (always, without a feed) nothing happens.
void install_pending(controller::App& app);

}  // namespace swaylet_desktop::versions

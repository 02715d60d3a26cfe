#pragma once

// The create page's styles: the list of the catalogue's prompt styles and
// the shelves in use, a style's sample pictures (downloaded from the maker's
// storage server, checked against the catalogue and cached by digest), and
// the two AI assistants' web apps opened in the browser.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"
#include "swaylet_core/photo.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::prompts {

// A style counts as new for two weeks after it was added.
inline constexpr std::int64_t kNewForSeconds = 1'209'600;

inline constexpr std::string_view kNoStyle = "This prompt isn't available any more.";
inline constexpr std::string_view kNoPicture = "No sample picture.";
inline constexpr std::string_view kNoCacheFolder = "No cache folder.";
inline constexpr std::string_view kMismatch = "The sample picture doesn't match.";
inline constexpr std::string_view kUnknownSite = "Unknown site.";

// The reply of list_charm_prompts for these styles and shelves at `now`
// (Unix seconds): {"categories": the shelves some style names, "prompts":
// every style}, titles and names in English.
swaylet_core::json::Value prompt_list(
    const std::vector<swaylet_core::photo::CharmPrompt>& styles,
    const std::vector<swaylet_core::photo::PromptCategory>& shelves, std::int64_t now);

// The same from the registries at the app's time.
swaylet_core::json::Value list_charm_prompts(controller::App& app);

// charm_prompt_image: the "before" or "after" sample picture of a style as
// a data URL, from the cache while its digest is right, else downloaded.
// Blocking: it runs on the task runner. A download in flight when the
// application quits ends at once, as server::kStoppedText.
std::expected<std::string, std::string> charm_prompt_image(controller::App& app,
                                                           std::string_view id,
                                                           std::string_view which);

// The configured web app of "chatgpt" or "gemini"; none for any other name.
std::optional<std::string_view> ai_site_address(std::string_view site);

// open_ai_site: opens that web app in the user's default browser.
std::expected<void, std::string> open_ai_site(controller::App& app, std::string_view site);

}  // namespace swaylet_desktop::prompts

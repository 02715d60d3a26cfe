#pragma once

// The gallery's banner strip and news bell: the day's banners from the
// catalogue, the user's closes and read marks, and the update item when the
// catalogue names a newer version.

#include <cstdint>
#include <string>
#include <vector>

#include "swaylet_core/json.hpp"
#include "swaylet_core/settings.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::news {

using Json = swaylet_core::json::Value;

inline constexpr std::size_t kMaxReadIds = swaylet_core::settings::kMaxNewsRead;
inline constexpr std::size_t kMaxReadIdBytes = swaylet_core::settings::kMaxNewsReadIdBytes;
// The update item's id is "update-" and its version, capped in length (the
// catalogue's version text may be anything that reads as three numbers).

// At most 3 banners of today for the strip, not closed for good.
Json gallery_banners(controller::App& app);
// Counts one close of a banner; an id no banner could have is ignored.
Json hide_banner(controller::App& app, const std::string& id);
// The update item (when the catalogue names a newer version), then every
// banner of today, newest start first, each with its read mark.
Json news_items(controller::App& app);
// Remembers news ids as read: the newest 200, each at most 64 bytes.
Json mark_news_read(controller::App& app, const std::vector<std::string>& ids);

}  // namespace swaylet_desktop::news

#pragma once

// The gallery's lists (charms, emoji, packs) as the web views read them, the
// favourites with their five-charm rule, and hanging an emoji. Catalogue
// texts travel as plain JSON strings: the pages show them as text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charm/charms.hpp"
#include "swaylet_core/app_state.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/packs.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::gallery {

using Json = swaylet_core::json::Value;
using swaylet_core::app_state::AppState;

inline constexpr std::size_t kMaxFavorites = swaylet_core::app_state::kMaxFavorites;
inline constexpr std::string_view kDefaultEmoji = "🍀";

// A charm's picture as a data URL: SVG as image/svg+xml, any other picture
// as image/png (whatever its bytes are); "" for an emoji charm.
std::string artwork_uri(const swaylet_core::builtin::LoadedCharm& charm);

// One entry of the charm list, or none when the charm does not load.
std::optional<Json> charm_entry(std::string_view id, std::string_view language,
                                const AppState& state);

// The listable charms, built-in first, as entries; charms that do not load
// are left out. The list is not sorted: the page sorts by categoryOrder.
Json list_charms(controller::App& app);
// The emoji table's 24 rows with the current one marked; empty while no
// charm "emoji" is available.
Json list_emoji(controller::App& app);
// The packs on sale now (not retired, started, not ended, not "everything").
Json list_packs(controller::App& app);
// The same at `now` (Unix seconds) over the given packs, for the rule's own use.
Json pack_entries(const std::vector<swaylet_core::packs::CatalogPack>& packs, std::int64_t now,
                  const CharmSource& charms, std::string_view language);

// The ids a charm timer over this pack takes turns with: the pack's ids in
// its order that load; none for the "everything" pack.
std::vector<std::string> pack_charms(const swaylet_core::packs::CatalogPack& pack,
                                     const CharmSource& charms);

// The first five favourites, in order, whose charm loads.
std::vector<std::string> usable_favorites(const std::vector<std::string>& favorites,
                                          const CharmSource& charms);

// Adds or removes a favourite; the list after the change, or "unknown" for a
// charm that does not load and "full" when five usable favourites exist.
std::expected<Json, std::string> toggle_favorite(controller::App& app, const std::string& id);

// Hangs the emoji charm showing this emoji: "unknown" for a text outside the
// table, "unavailable" when the emoji charm cannot hang.
std::expected<Json, std::string> select_emoji(controller::App& app, const std::string& character);

}  // namespace swaylet_desktop::gallery

/*
 * Builds the JSON that the gallery shows for charms, emoji and packs, and carries out two of its
 * actions: toggling a favourite and choosing an emoji. The lists are computed anew on each call
 * from the core registries and the shared state, and charms that do not load are left out. Actions
 * check the id or character first and report refusal as a short error word. Favourites are changed
 * inside the shared state and then saved, while an emoji choice finishes in a task posted to the
 * main loop.
 */
#include "catalogue/gallery.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>

#include "app/data_url.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/categories.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/emoji.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/regions.hpp"
#include "swaylet_shell/main_loop.hpp"

namespace swaylet_desktop::gallery {

namespace json = swaylet_core::json;
namespace builtin = swaylet_core::builtin;
namespace i18n = swaylet_core::i18n;
using json::Member;
using swaylet_core::packs::CatalogPack;
using swaylet_core::packs::PackKind;
using swaylet_core::packs::PackStatus;

namespace {

// Sorted in ascending order, "own" comes first, "photo" directly after it, and charms without a
// category last. The extremes of the type leave the values between them to the catalogue's
// categories.
constexpr std::int32_t kOwnOrder = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kPhotoOrder = kOwnOrder + 1;
constexpr std::int32_t kNoCategoryOrder = std::numeric_limits<std::int32_t>::max();

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct Category {
  std::string id;
  std::string name;
  std::int32_t order = kNoCategoryOrder;
};

Category category_of(const std::optional<std::string>& id, std::string_view language) {
  // No category gives an empty id and name with the last sort position.
  if (!id)
    return {};
  i18n::Language lang = i18n::from_locale(language);
  if (*id == "own")
    return {*id, i18n::text(lang, "category.own"), kOwnOrder};
  if (*id == "photo")
    return {*id, i18n::text(lang, "category.photo"), kPhotoOrder};
  auto label = swaylet_core::categories::label(*id, lang);
  return {*id, std::move(label.text), label.sort_order};
}

}  // namespace

std::string artwork_uri(const builtin::LoadedCharm& charm) {
  // An empty string stands for no artwork. Otherwise the picture is embedded in the result as a
  // data URL, so the view has no file to fetch.
  if (!charm.artwork)
    return "";
  if (const auto* svg = std::get_if<builtin::SvgPicture>(&*charm.artwork)) {
    return data_url("image/svg+xml", swaylet_core::crypto::as_bytes(svg->text));
  }
  return data_url("image/png", std::get<builtin::RasterPicture>(*charm.artwork).bytes);
}

std::optional<Json> charm_entry(std::string_view id, std::string_view language,
                                const AppState& state) {
  // A charm that does not load yields none, and list_charms skips it rather than showing a partial
  // entry.
  auto charm = builtin::load_charm(id);
  if (!charm)
    return std::nullopt;
  const auto& manifest = charm->manifest;
  auto texts = manifest.localized(language);
  Category category = category_of(manifest.category, language);
  auto country = swaylet_core::regions::charm_country(id);
  return json::Object{
      Member{"id", {}, manifest.id},
      Member{"name", {}, texts.name},
      Member{"description", {}, texts.description},
      Member{"story", {}, swaylet_core::catalog::charm_story(id, language).value_or("")},
      Member{"origin", {}, texts.origin},
      Member{"category", {}, category.id},
      Member{"categoryName", {}, category.name},
      Member{"categoryOrder", {}, category.order},
      Member{"selected", {}, state.charm == id},
      Member{"favorite", {}, contains(state.favorites, id)},
      Member{"image", {}, artwork_uri(*charm)},
      Member{"country", {}, Json::optional(country)},
  };
}

Json list_charms(controller::App& app) {
  // One snapshot serves the whole list, so a change made meanwhile cannot mark two charms as
  // selected.
  AppState state = app.shared().snapshot();
  std::string language = controller::current_language(app);
  json::Array entries;
  for (const auto& listed : builtin::all_charms()) {
    if (auto entry = charm_entry(listed.id, language, state))
      entries.push_back(std::move(*entry));
  }
  return entries;
}

Json list_emoji(controller::App& app) {
  json::Array entries;
  if (!builtin::load_charm("emoji"))
    return entries;
  // With no emoji stored, the default is marked as selected.
  std::string current = app.shared()
                            .with_state([](AppState& s) { return s.emoji; })
                            .value_or(std::string(kDefaultEmoji));
  for (const auto& row : swaylet_core::emoji::all()) {
    entries.push_back(json::Object{
        Member{"character", {}, row.emoji},
        Member{"name", {}, row.name},
        Member{"image", {}, data_url("image/svg+xml", swaylet_core::crypto::as_bytes(row.svg))},
        Member{"selected", {}, row.emoji == current},
    });
  }
  return entries;
}

std::vector<std::string> pack_charms(const CatalogPack& pack, const CharmSource& charms) {
  std::vector<std::string> ids;
  // A pack of this kind gives an empty list whatever ids it holds.
  if (pack.kind == PackKind::everything)
    return ids;
  for (const std::string& id : pack.charms) {
    if (charms.load(id))
      ids.push_back(id);
  }
  return ids;
}

Json pack_entries(const std::vector<CatalogPack>& packs, std::int64_t now,
                  const CharmSource& charms, std::string_view language) {
  // Members follow the gallery's order, not the pack's, and only charms the
  // gallery lists count (no saying templates, no buddies).
  std::vector<std::string> listed;
  // Loaded once before the loop over packs, so the load check is not repeated for each pack and
  // all packs share one order.
  for (std::string& id : charms.listable()) {
    if (charms.load(id))
      listed.push_back(std::move(id));
  }
  json::Array entries;
  for (const CatalogPack& pack : packs) {
    if (pack.status == PackStatus::retired || pack.kind == PackKind::everything)
      continue;
    // The start is inclusive and the end exclusive. A pack running from 100 to 200 is listed at
    // 100 and at 199, but not at 99 or 200. A missing bound leaves that side open.
    if (pack.starts_at && *pack.starts_at > now)
      continue;
    if (pack.ends_at && *pack.ends_at <= now)
      continue;
    auto texts = pack.localized(language);
    json::Array members;
    for (const std::string& id : listed) {
      if (contains(pack.charms, id))
        members.push_back(id);
    }
    json::Array times;
    for (const auto& row : pack.times)
      times.push_back(json::Object{Member{"charm", {}, row.charm}, Member{"at", {}, row.at}});
    // Taken before `members` is moved into the object below, since its size cannot be relied on
    // afterwards.
    std::size_t total = members.size();
    // "totalCharms" counts listed charms, while "canRotate" counts every pack charm that loads.
    // With two loadable charms of which one is listed, the total is 1 and "canRotate" is true.
    entries.push_back(json::Object{
        Member{"id", {}, pack.id},
        Member{"name", {}, texts.name},
        Member{"description", {}, texts.description},
        Member{"charms", {}, std::move(members)},
        Member{"totalCharms", {}, total},
        Member{"endsAt", {}, Json::optional(pack.ends_at)},
        Member{"seasonal", {}, pack.starts_at.has_value() || pack.ends_at.has_value()},
        Member{"free", {}, pack.free},
        Member{"canRotate", {}, pack_charms(pack, charms).size() > 1},
        Member{"times", {}, std::move(times)},
    });
  }
  return entries;
}

Json list_packs(controller::App& app) {
  // A clock before 1970 is treated as time 0.
  std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  return pack_entries(swaylet_core::packs::all(), now, app.charms,
                      controller::current_language(app));
}

std::vector<std::string> usable_favorites(const std::vector<std::string>& favorites,
                                          const CharmSource& charms) {
  std::vector<std::string> usable;
  for (const std::string& id : favorites) {
    // Tested before each id, so a longer stored list is cut to the first kMaxFavorites usable
    // ones, in stored order.
    if (usable.size() == kMaxFavorites)
      break;
    // A state file edited by hand may name a charm twice; it is one favourite.
    if (std::find(usable.begin(), usable.end(), id) != usable.end())
      continue;
    if (charms.load(id))
      usable.push_back(id);
  }
  return usable;
}

std::expected<Json, std::string> toggle_favorite(controller::App& app, const std::string& id) {
  if (!app.charms.load(id))
    return std::unexpected(std::string("unknown"));
  // The search, the limit check and the edit share one with_state call, so they work on the same
  // list. Removal comes first and therefore succeeds even when the list is full.
  bool full = app.shared().with_state([&](AppState& state) {
    auto& favorites = state.favorites;
    if (auto found = std::find(favorites.begin(), favorites.end(), id); found != favorites.end()) {
      favorites.erase(found);
      return false;
    }
    // Only usable favourites count towards the limit. If the list holds kMaxFavorites ids and one
    // no longer loads, the count is one short, the dead id is erased below and the new one takes
    // its place.
    if (usable_favorites(favorites, app.charms).size() >= kMaxFavorites)
      return true;
    // Adding is when favourites whose charm has gone make room.
    std::erase_if(favorites, [&](const std::string& kept) { return !app.charms.load(kept); });
    favorites.push_back(id);
    return false;
  });
  if (full)
    return std::unexpected(std::string("full"));
  // Reached only after an add or a removal; a full list returns above with nothing to save.
  controller::save_state(app);
  controller::refresh_tray(app);
  json::Array list;
  // The lambda returns a copy of the list, so moving the strings out leaves the stored favourites
  // intact.
  for (std::string& kept : app.shared().with_state([](AppState& s) { return s.favorites; }))
    list.push_back(std::move(kept));
  return list;
}

std::expected<Json, std::string> select_emoji(controller::App& app, const std::string& character) {
  if (!swaylet_core::emoji::find(character))
    return std::unexpected(std::string("unknown"));
  // The emoji charm must be selectable before any work is queued, so that this failure can still
  // be returned to the caller.
  if (!controller::select_charm(app, "emoji"))
    return std::unexpected(std::string("unavailable"));
  // `character` is captured by value because the task can run after this function has returned.
  // Success means only that the task was queued; a later set_emoji error goes to stderr.
  bool posted = app.desktop.post([&app, character] {
    if (auto set = controller::set_emoji(app, character); !set)
      std::cerr << "[swaylet] could not set emoji: " << set.error() << "\n";
    // Runs even if setting the emoji failed, because the selected charm has already changed above
    // and the overlay and tray must follow it.
    controller::apply_current_charm(app);
    controller::refresh_tray(app);
  });
  if (!posted)
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return Json();
}

}  // namespace swaylet_desktop::gallery

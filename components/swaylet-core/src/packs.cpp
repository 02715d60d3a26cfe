/*
 * Reads catalogue packs from JSON, checks them against fixed limits, picks their texts for a
 * language and keeps the current list in one registry. Reading settles shape and types, while the
 * limits are a separate step in validate. Neither read_pack nor set runs that step, so a caller
 * that wants checked packs must call validate between the two. Lookups hand out copies, which stay
 * as they were when a later set replaces the list.
 */
#include "swaylet_core/packs.hpp"

#include <algorithm>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::packs {

namespace {

using detail::Done;
using detail::read_list;
using detail::read_map;

// The position here is what read_variant returns: read_pack maps index 0 to PackKind::pack and any
// other to everything, so a new or moved name needs a change there too. kStatuses works the same
// way.
constexpr std::string_view kKinds[] = {"pack", "everything"};
constexpr std::string_view kStatuses[] = {"on_sale", "retired"};

// Length alone decides, 2 to 5 bytes: "en" and "pt-BR" pass, "zh-Hant" with 7 fails.
bool is_language_code(std::string_view code) {
  return code.size() >= 2 && code.size() <= 5;
}

// The static is built on the first call, so it is ready whichever code asks for it first.
Registry<std::vector<CatalogPack>>& registry() {
  static Registry<std::vector<CatalogPack>> packs;
  return packs;
}

}  // namespace

std::expected<CatalogPack, json::Error> read_pack(const json::Value& value) {
  CatalogPack pack;
  json::ObjectFields fields("struct CatalogPack",
                            {"id", "kind", "name", "description", "translations", "status",
                             "startsAt", "endsAt", "charms", "free", "times"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "id")
      return json::assign(pack.id, json::read_string(v));
    if (key == "name")
      return json::assign(pack.name, json::read_string(v));
    if (key == "description")
      return json::assign(pack.description, json::read_string(v));
    if (key == "kind") {
      auto k = json::read_variant(v, kKinds);
      if (!k)
        return std::unexpected(k.error());
      pack.kind = *k == 0 ? PackKind::pack : PackKind::everything;
      return {};
    }
    if (key == "status") {
      auto s = json::read_variant(v, kStatuses);
      if (!s)
        return std::unexpected(s.error());
      pack.status = *s == 0 ? PackStatus::on_sale : PackStatus::retired;
      return {};
    }
    if (key == "translations") {
      return json::assign(pack.translations, read_map<CharmText>(v, manifest::read_charm_text));
    }
    if (key == "startsAt") {
      return json::assign(pack.starts_at, json::read_optional<std::int64_t>(v, json::read_i64));
    }
    if (key == "endsAt") {
      return json::assign(pack.ends_at, json::read_optional<std::int64_t>(v, json::read_i64));
    }
    if (key == "charms")
      return json::assign(pack.charms, read_list<std::string>(v, json::read_string));
    if (key == "free")
      return json::assign(pack.free, json::read_bool(v));
    // "times" is the one listed key without a branch above. A key added to the list but given no
    // branch would be parsed as times.
    return json::assign(pack.times, read_list<rotation::PackTime>(v, rotation::read_pack_time));
  });
  if (!walked) {
    return std::unexpected(walked.error());
  }
  // The other fields may be absent and then keep the defaults of CatalogPack.
  if (auto r = fields.require({"id", "kind", "name", "status"}); !r) {
    return std::unexpected(r.error());
  }
  return pack;
}

// Stops at the first failed check. The id goes first because the later messages start with it as
// plain text.
std::expected<void, std::string> CatalogPack::validate() const {
  if (!manifest::is_valid_id(id)) {
    return std::unexpected(text::quoted(id) + " is not a valid pack id");
  }
  if (text::is_blank(name) || text::count_chars(name) > 60 ||
      text::count_chars(description) > 400) {
    return std::unexpected(id + ": bad name or description");
  }
  const bool translations_ok =
      translations.size() <= 50 &&
      std::all_of(translations.begin(), translations.end(), [](const auto& entry) {
        // A blank translated text passes, since localized skips it and keeps the base one.
        const CharmText& t = entry.second;
        return is_language_code(entry.first) && (!t.name || text::count_chars(*t.name) <= 60) &&
               (!t.description || text::count_chars(*t.description) <= 400);
      });
  if (!translations_ok) {
    return std::unexpected(id + ": bad translations");
  }
  if (charms.size() > 500 || !std::all_of(charms.begin(), charms.end(), manifest::is_valid_id)) {
    return std::unexpected(id + ": bad charm list");
  }
  // A row must name a charm from this pack's own list, so a pack without charms can't have times.
  const bool times_ok =
      times.size() <= 96 && std::all_of(times.begin(), times.end(), [&](const auto& row) {
        return rotation::parse_time(row.at).has_value() &&
               std::find(charms.begin(), charms.end(), row.charm) != charms.end();
      });
  if (!times_ok) {
    return std::unexpected(id + ": bad times of day");
  }
  // A season with one open end passes. Equal bounds are refused too: 100 to 100 fails, 100 to 101
  // passes.
  if (starts_at && ends_at && *starts_at >= *ends_at) {
    return std::unexpected(id + ": season ends before it starts");
  }
  return {};
}

// Name and description fall back separately: a translation with just a name gives that name beside
// the base description.
LocalizedTexts CatalogPack::localized(std::string_view language) const {
  LocalizedTexts out{name, description};
  const auto t = translations.find(std::string(language));
  if (t == translations.end()) {
    return out;
  }
  if (t->second.name && !text::is_blank(*t->second.name)) {
    out.name = *t->second.name;
  }
  if (t->second.description && !text::is_blank(*t->second.description)) {
    out.description = *t->second.description;
  }
  return out;
}

void set(std::vector<CatalogPack> packs) {
  registry().replace(std::move(packs));
}

std::vector<CatalogPack> all() {
  return registry().copy();
}

std::optional<CatalogPack> find(std::string_view id) {
  // The first pack with the id wins, as set doesn't remove duplicates. It is copied inside the
  // callback, so no pointer into the stored list gets out.
  return registry().read([&](const std::vector<CatalogPack>& packs) -> std::optional<CatalogPack> {
    const auto it =
        std::find_if(packs.begin(), packs.end(), [&](const auto& p) { return p.id == id; });
    if (it == packs.end()) {
      return std::nullopt;
    }
    return *it;
  });
}

}  // namespace swaylet_core::packs

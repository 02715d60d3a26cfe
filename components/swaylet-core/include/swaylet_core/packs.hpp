#pragma once

// The catalogue's packs: named sets of charms with an optional season and a
// time table, and the process-wide pack registry that the last applied
// catalogue filled.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/rotation.hpp"

namespace swaylet_core::packs {

enum class PackKind { pack, everything };
enum class PackStatus { on_sale, retired };

// A pack's name and description in one language, the manifest's record;
// "origin" is read and not used for packs.
using CharmText = manifest::CharmText;

struct LocalizedTexts {
  std::string_view name;
  std::string_view description;
};

struct CatalogPack {
  std::string id;
  PackKind kind = PackKind::pack;
  std::string name;
  std::string description;
  std::map<std::string, CharmText> translations;
  PackStatus status = PackStatus::on_sale;
  std::optional<std::int64_t> starts_at;  // Unix seconds, inclusive
  std::optional<std::int64_t> ends_at;    // Unix seconds, exclusive
  std::vector<std::string> charms;
  bool free = false;
  std::vector<rotation::PackTime> times;

  // The first rule the pack breaks, as its reason text.
  std::expected<void, std::string> validate() const;

  // Name and description in the language with this code, each falling back
  // to the pack's own text when the translation lacks it or it is blank;
  // views into this pack, untrimmed.
  LocalizedTexts localized(std::string_view language) const;
  LocalizedTexts localized(i18n::Language language) const {
    return localized(i18n::code(language));
  }

  friend bool operator==(const CatalogPack&, const CatalogPack&) = default;
};

// Reads one element of the catalogue's "packs" or "freePacks" list. Unknown
// keys are skipped; a repeated key, a missing required key, a wrong type or a
// word outside "kind" or "status" is an error.
std::expected<CatalogPack, json::Error> read_pack(const json::Value& value);

// The registry: replaced whole by the catalogue's application.
void set(std::vector<CatalogPack> packs);
// Every pack, in registry order ("packs" then "freePacks").
std::vector<CatalogPack> all();
// The first pack with this id.
std::optional<CatalogPack> find(std::string_view id);

}  // namespace swaylet_core::packs

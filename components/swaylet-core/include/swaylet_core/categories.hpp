#pragma once

// The gallery's categories from the catalogue and the registry that the last
// applied catalogue filled.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_core::categories {

struct CatalogCategory {
  std::string id;
  std::string name;
  std::map<std::string, std::string> translations;  // language code to name
  std::int32_t sort_order = 0;

  friend bool operator==(const CatalogCategory&, const CatalogCategory&) = default;
};

// Reads one element of the catalogue's "categories" list; any key besides
// "id", "name", "translations" and "sortOrder" is an error.
std::expected<CatalogCategory, json::Error> read_category(const json::Value& value);

// The registry: the catalogue's list in its order, unfiltered.
void set(std::vector<CatalogCategory> categories);
std::vector<CatalogCategory> all();

struct Label {
  std::string text;
  std::int32_t sort_order;  // 2147483647 when no category has the id

  friend bool operator==(const Label&, const Label&) = default;
};

// A language catalogue's text for a key (the interface language's when not
// empty, else English's), or none.
using TextLookup = std::function<std::optional<std::string>(std::string_view key)>;

// How the gallery names a category id in the language with this code: the
// category's translation, else the language catalogue's "category.<id>", else
// the category's name, else words made from the id ("street-food" gives
// "Street Food").
Label label(std::string_view id, std::string_view language, const TextLookup& lookup);
// The same with the embedded language catalogues.
Label label(std::string_view id, i18n::Language language);

}  // namespace swaylet_core::categories

#pragma once

// The gallery's categories from the catalogue and the registry that the last
// applied catalogue filled.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace swaylet_core::categories

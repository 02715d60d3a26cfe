#include "swaylet_core/categories.hpp"

#include "record_read.hpp"
#include "swaylet_core/registry.hpp"

namespace swaylet_core::categories {

namespace {

Registry<std::vector<CatalogCategory>>& registry() {
  static Registry<std::vector<CatalogCategory>> categories;
  return categories;
}

}  // namespace

std::expected<CatalogCategory, json::Error> read_category(const json::Value& value) {
  CatalogCategory category;
  json::ObjectFields fields("struct CatalogCategory", {"id", "name", "translations", "sortOrder"},
                            json::UnknownKeys::refuse);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> detail::Done {
    if (key == "id")
      return detail::store(json::read_string(v), category.id);
    if (key == "name")
      return detail::store(json::read_string(v), category.name);
    if (key == "sortOrder")
      return detail::store(json::read_i32(v), category.sort_order);
    return detail::store(detail::read_map<std::string>(v, json::read_string),
                         category.translations);
  });
  if (!walked) {
    return std::unexpected(walked.error());
  }
  if (auto r = fields.require({"id", "name"}); !r) {
    return std::unexpected(r.error());
  }
  return category;
}

void set(std::vector<CatalogCategory> categories) {
  registry().replace(std::move(categories));
}

std::vector<CatalogCategory> all() {
  return registry().copy();
}

}  // namespace swaylet_core::categories

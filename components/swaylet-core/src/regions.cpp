#include "swaylet_core/regions.hpp"

#include "swaylet_core/registry.hpp"

namespace swaylet_core::regions {

namespace {

using CountryMap = std::map<std::string, std::string, std::less<>>;

Registry<CountryMap>& registry() {
  static Registry<CountryMap> countries;
  return countries;
}

}  // namespace

void set(std::map<std::string, std::string> charm_countries) {
  registry().replace(CountryMap(charm_countries.begin(), charm_countries.end()));
}

std::optional<std::string> charm_country(std::string_view charm_id) {
  return registry().read([&](const CountryMap& map) -> std::optional<std::string> {
    const auto it = map.find(charm_id);
    if (it == map.end()) {
      return std::nullopt;
    }
    return it->second;
  });
}

}  // namespace swaylet_core::regions

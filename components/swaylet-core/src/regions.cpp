/*
 * Answers two separate questions: which country a charm id maps to, looked up in one process-wide
 * table, and which country a locale string names, worked out from the text alone. The table is
 * replaced as a whole by set, never edited entry by entry, so an id left out of the newest call no
 * longer resolves.
 */
#include "swaylet_core/regions.hpp"

#include <algorithm>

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

bool is_country_code(std::string_view code) {
  return code.size() == 2 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<std::string> charm_country(std::string_view charm_id) {
  // The string is copied while the callback runs, so the result does not point into a map that a
  // later set may replace.
  return registry().read([&](const CountryMap& map) -> std::optional<std::string> {
    const auto it = map.find(charm_id);
    if (it == map.end()) {
      return std::nullopt;
    }
    return it->second;
  });
}

// Text before the first separator is ignored, so "en" alone gives nothing. In "en_US.UTF-8" the
// first later piece is "US"; in "zh-Hant-tw" the four-letter piece is passed over and "tw" comes
// back as "TW".
std::optional<std::string> country_from_locale(std::string_view locale) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t start = locale.find_first_of("-_.@");
  while (start != std::string_view::npos) {
    const std::size_t end = locale.find_first_of("-_.@", start + 1);
    const std::string_view piece =
        locale.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    if (piece.size() == 2 && is_letter(piece[0]) && is_letter(piece[1])) {
      std::string country(piece);
      for (char& c : country) {
        if (c >= 'a' && c <= 'z') {
          c = static_cast<char>(c - 'a' + 'A');
        }
      }
      return country;
    }
    start = end;
  }
  return std::nullopt;
}

}  // namespace swaylet_core::regions

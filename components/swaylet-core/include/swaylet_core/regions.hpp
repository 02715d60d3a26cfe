#pragma once

// The country that each catalogue charm belongs to.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_core::regions {

// The registry: charm id to a two-letter country code, replaced whole by the
// catalogue's application.
void set(std::map<std::string, std::string> charm_countries);
std::optional<std::string> charm_country(std::string_view charm_id);

// Exactly two ASCII capital letters, as the catalogue and the settings write
// a country.
bool is_country_code(std::string_view code);

// The user's country in a locale text: the first piece after the language
// (pieces split at '-', '_', '.', '@') that is two ASCII letters, upper-cased.
// "en_IN" and "zh-Hans-CN" name one; "en" and "es-419" none.
std::optional<std::string> country_from_locale(std::string_view locale);

}  // namespace swaylet_core::regions

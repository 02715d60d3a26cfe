/*
 * Cuts a locale text such as "ta_IN.UTF-8" into a language and a country by its separators,
 * falling back to "en" and to an empty country.
 */
#include "app_locale.hpp"

#include <cctype>

#include "controller.hpp"

namespace swaylet_desktop::controller {

std::string_view language_from_locale(std::string_view locale) {
  std::string_view language = locale.substr(0, locale.find_first_of("-_.@"));
  for (std::string_view known : {"en", "ta", "hi", "ms"}) {
    // Setting bit 0x20 turns a capital ASCII letter into its small one, so "TA" matches "ta". The
    // size check comes first and keeps the indexing in range.
    if (language.size() == 2 && (language[0] | 0x20) == known[0] &&
        (language[1] | 0x20) == known[1])
      return known;
  }
  return "en";
}

std::string country_from_locale(std::string_view locale) {
  std::string_view rest = locale.substr(0, locale.find_first_of(".@"));
  auto separator = rest.find_first_of("-_");
  if (separator == std::string_view::npos)
    return "";
  rest.remove_prefix(separator + 1);
  // Looks at the part right after the language and no further: "en-us.UTF-8" gives "US", but
  // "zh_Hant_TW" gives "" because "Hant" is not two letters.
  rest = rest.substr(0, rest.find_first_of("-_"));
  if (rest.size() != 2 || !std::isalpha(static_cast<unsigned char>(rest[0])) ||
      !std::isalpha(static_cast<unsigned char>(rest[1])))
    return "";
  std::string country(rest);
  for (char& c : country)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return country;
}

// This version shows every text in English, whatever the preference says.
std::string current_language(App&) {
  return "en";
}

std::string current_country(App& app) {
  return country_from_locale(app.desktop.system_locale());
}

}  // namespace swaylet_desktop::controller

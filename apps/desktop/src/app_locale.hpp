#pragma once

// The interface language and the user's country from the system locale.

#include <string>
#include <string_view>

namespace swaylet_desktop::controller {

class App;

std::string current_language(App& app);
std::string current_country(App& app);
// "en", "ta", "hi" or "ms" from a locale text; "en" for anything else.
std::string_view language_from_locale(std::string_view locale);
// Two capital letters of the locale's region, or "".
std::string country_from_locale(std::string_view locale);

}  // namespace swaylet_desktop::controller

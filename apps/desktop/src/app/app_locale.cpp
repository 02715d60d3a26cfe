#include "app/app_locale.hpp"

#include "controller.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/regions.hpp"

namespace swaylet_desktop::controller {

// This version shows every text in English, whatever the preference says.
std::string current_language(App&) {
  return "en";
}

std::string current_country(App& app) {
  return swaylet_core::regions::country_from_locale(app.desktop.system_locale()).value_or("");
}

std::string system_language(App& app) {
  namespace i18n = swaylet_core::i18n;
  return std::string(i18n::code(i18n::from_locale(app.desktop.system_locale())));
}

}  // namespace swaylet_desktop::controller

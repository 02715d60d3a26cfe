#pragma once

// The interface language and the user's country from the system locale.

#include <string>

namespace swaylet_desktop::controller {

class App;

std::string current_language(App& app);
// The system locale's country ("IN" for "en_IN.UTF-8"), or "" when it names none.
std::string current_country(App& app);
// "en", "ta", "hi" or "ms": the system locale's language, English for any other.
std::string system_language(App& app);

}  // namespace swaylet_desktop::controller

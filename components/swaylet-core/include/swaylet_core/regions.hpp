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

}  // namespace swaylet_core::regions

#pragma once

// Feature switches: a fixed table of feature keys with a default and a
// parent each, the switches that the last applied catalogue gave, and the
// rule that combines them (a part is on only when it and every ancestor are).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::features {

struct FeatureKey {
  std::string_view key;
  bool on_by_default;
  std::optional<std::string_view> parent;
};

// The table, in its fixed order.
const std::vector<FeatureKey>& table();

// Replaces the switches with the catalogue's entries whose key is in the
// table and whose value is a JSON boolean; every other entry is dropped.
void set_from(const std::map<std::string, json::Value>& features);

// Whether a feature may run; a text outside the table counts as on.
bool usable(std::string_view key);

// The state of every table key, ordered by key.
std::map<std::string, bool> all();

// The page a key belongs to: the text before its first '.', or the whole key.
std::string_view page_of(std::string_view key);

// The reply of the command that hands the switches to the web interface:
// {"on": {key: bool, ...}} with the keys in byte order.
json::Value reply();

}  // namespace swaylet_core::features

#pragma once

// Editing a JSON object in table tests: each case starts from a good
// record and sets or drops one member.

#include <string>
#include <string_view>
#include <utility>

#include "swaylet_core/json.hpp"

namespace json_edit {

// Replaces the first member named `key`, or appends one.
inline void put(swaylet_core::json::Value& v, std::string_view key,
                swaylet_core::json::Value value) {
  for (auto& m : v.as_object()) {
    if (m.key == key) {
      m.value = std::move(value);
      return;
    }
  }
  v.as_object().push_back({std::string(key), {}, std::move(value)});
}

inline void drop(swaylet_core::json::Value& v, std::string_view key) {
  std::erase_if(v.as_object(), [&](const swaylet_core::json::Member& m) { return m.key == key; });
}

}  // namespace json_edit

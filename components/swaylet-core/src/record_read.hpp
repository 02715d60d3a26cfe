#pragma once

// Small building blocks shared by the catalogue's record readers.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "swaylet_core/json_read.hpp"

namespace swaylet_core::detail {

using Done = std::expected<void, json::Error>;

// An object whose keys are data rather than field names: the later of two
// equal keys replaces the earlier one, and the result is ordered by key.
template <class T, class Read>
std::expected<std::map<std::string, T>, json::Error> read_map(const json::Value& value,
                                                              Read&& read) {
  if (!value.is_object()) {
    return std::unexpected(json::invalid_type(value, "a map"));
  }
  std::map<std::string, T> out;
  for (const json::Member& member : value.as_object()) {
    auto r = read(member.value);
    if (!r) {
      return std::unexpected(std::move(r.error()));
    }
    out.insert_or_assign(member.key, std::move(*r));
  }
  return out;
}

template <class T, class Read>
std::expected<std::vector<T>, json::Error> read_list(const json::Value& value, Read&& read) {
  if (!value.is_array()) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<T> out;
  out.reserve(value.as_array().size());
  for (const json::Value& element : value.as_array()) {
    auto r = read(element);
    if (!r) {
      return std::unexpected(std::move(r.error()));
    }
    out.push_back(std::move(*r));
  }
  return out;
}

inline std::expected<json::Value, json::Error> read_any(const json::Value& v) {
  return v;
}

}  // namespace swaylet_core::detail

#pragma once

// The charm timer's time tables: rows naming a charm and the time of day at
// which it takes its turn.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_core/json.hpp"

namespace swaylet_core::rotation {

// One row of a pack's time table; both texts are kept as written.
struct PackTime {
  std::string charm;
  std::string at;

  friend bool operator==(const PackTime&, const PackTime&) = default;
};

// "charm" and "at" are required texts; other keys are ignored; a key given
// twice is an error.
std::expected<PackTime, json::Error> read_pack_time(const json::Value& value);
json::Value to_json(const PackTime& row);

// The minute of the day of an "H:MM" or "HH:MM" text (surrounding white space
// ignored), hours 0 to 23, minutes 00 to 59; none for anything else.
std::optional<std::uint32_t> parse_time(std::string_view text);

}  // namespace swaylet_core::rotation

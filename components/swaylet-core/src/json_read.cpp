/*
 * Gives the typed readers that turn a parsed JSON Value into C++ values, and the errors they fail
 * with. A reader tests the JSON type first and then the range or the name, so a wrong type is
 * reported as "invalid type" and a right type with a bad content as "invalid value" or "unknown
 * variant". The error builders share describe, expected_list and error_position, which keeps
 * wording and positions alike. For records, ObjectFields::read walks the members and notes which
 * keys came, and ObjectFields::require may then ask for the missing ones.
 */
#include "swaylet_core/json_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "swaylet_core/text.hpp"

namespace swaylet_core::json {

std::string describe(const Value& found) {
  switch (found.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", found.as_bool());
    case Type::integer:
      // Unsigned is tried first, so numbers above the signed 64-bit range print correctly. The
      // signed read below is dereferenced unchecked, which relies on an integer fitting at least
      // one of the two.
      if (const auto u = found.as_u64()) {
        return fmt::format("integer `{}`", *u);
      }
      return fmt::format("integer `{}`", *found.as_i64());
    case Type::floating:
      return fmt::format("floating point `{}`", format_f64(found.as_f64()));
    case Type::string:
      return fmt::format("string {}", text::quoted(found.as_string()));
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "unknown";
}

// The wording depends on the count: two names give "`a` or `b`", three give "one of `a`, `b`,
// `c`", and an empty list still gives a full phrase.
std::string expected_list(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0:
      return "there are no fields";
    case 1:
      return fmt::format("`{}`", names[0]);
    case 2:
      return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        out += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
      }
      return out;
    }
  }
}

// An array or object is reported where it opens, a scalar where it ends.
Position error_position(const Value& found) {
  return found.is_array() || found.is_object() ? found.start() : found.end();
}

Error invalid_type(const Value& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe(found), expected),
          error_position(found)};
}

Error invalid_value(const Value& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe(found), expected),
          error_position(found)};
}

Error invalid_length(std::size_t length, std::string_view expected, Position at) {
  return {fmt::format("invalid length {}, expected {}", length, expected), at};
}

Error missing_field(std::string_view key, Position at) {
  return {fmt::format("missing field `{}`", key), at};
}

Error duplicate_field(std::string_view key, Position at) {
  return {fmt::format("duplicate field `{}`", key), at};
}

Error unknown_field(std::string_view key, std::span<const std::string_view> accepted, Position at) {
  return {fmt::format("unknown field `{}`, expected {}", key, expected_list(accepted)), at};
}

Error unknown_variant(std::string_view value, std::span<const std::string_view> accepted,
                      Position at) {
  return {fmt::format("unknown variant `{}`, expected {}", value, expected_list(accepted)), at};
}

Error custom(std::string message, const Value& at) {
  return {std::move(message), error_position(at)};
}

std::expected<bool, Error> read_bool(const Value& v) {
  if (!v.is_bool()) {
    return std::unexpected(invalid_type(v, "a boolean"));
  }
  return v.as_bool();
}

std::expected<std::string, Error> read_string(const Value& v) {
  if (!v.is_string()) {
    return std::unexpected(invalid_type(v, "a string"));
  }
  return v.as_string();
}

namespace {

// An integer outside Int is an invalid value, not an invalid type: 300 read as u8 passes the type
// test and then fails against 255. The bounds are compared in 64 bits, before the cast could cut
// the number. The name is used only in error texts.
template <class Int>
std::expected<Int, Error> read_integer(const Value& v, std::string_view name) {
  if (!v.is_integer()) {
    return std::unexpected(invalid_type(v, name));
  }
  if constexpr (std::is_signed_v<Int>) {
    const auto i = v.as_i64();
    if (!i || *i < std::numeric_limits<Int>::min() || *i > std::numeric_limits<Int>::max()) {
      return std::unexpected(invalid_value(v, name));
    }
    return static_cast<Int>(*i);
  } else {
    const auto u = v.as_u64();
    if (!u || *u > std::numeric_limits<Int>::max()) {
      return std::unexpected(invalid_value(v, name));
    }
    return static_cast<Int>(*u);
  }
}

}  // namespace

std::expected<std::uint8_t, Error> read_u8(const Value& v) {
  return read_integer<std::uint8_t>(v, "u8");
}
std::expected<std::uint16_t, Error> read_u16(const Value& v) {
  return read_integer<std::uint16_t>(v, "u16");
}
std::expected<std::uint32_t, Error> read_u32(const Value& v) {
  return read_integer<std::uint32_t>(v, "u32");
}
std::expected<std::uint64_t, Error> read_u64(const Value& v) {
  return read_integer<std::uint64_t>(v, "u64");
}
std::expected<std::int32_t, Error> read_i32(const Value& v) {
  return read_integer<std::int32_t>(v, "i32");
}
std::expected<std::int64_t, Error> read_i64(const Value& v) {
  return read_integer<std::int64_t>(v, "i64");
}

std::expected<float, Error> read_f32(const Value& v) {
  if (!v.is_number()) {
    return std::unexpected(invalid_type(v, "f32"));
  }
  // Integers are rounded straight to single precision, fractions through
  // double precision, as the text was read.
  if (const auto u = v.as_u64()) {
    return static_cast<float>(*u);
  }
  if (const auto i = v.as_i64()) {
    return static_cast<float>(*i);
  }
  // A magnitude past single precision would become infinite, which the
  // writer can only give back as null.
  const float rounded = static_cast<float>(v.as_f64());
  if (!std::isfinite(rounded)) {
    return std::unexpected(invalid_value(v, "f32"));
  }
  return rounded;
}

std::expected<double, Error> read_f64(const Value& v) {
  if (!v.is_number()) {
    return std::unexpected(invalid_type(v, "f64"));
  }
  return v.as_f64();
}

// The result is the position in names, not the text. Callers cast it to an enumeration or switch
// on it, so the order of their name lists carries meaning. The comparison is exact, including
// case.
std::expected<std::size_t, Error> read_variant(const Value& v,
                                               std::span<const std::string_view> names) {
  if (!v.is_string()) {
    return std::unexpected(invalid_type(v, "a string"));
  }
  const auto found = std::find(names.begin(), names.end(), v.as_string());
  if (found == names.end()) {
    return std::unexpected(unknown_variant(v.as_string(), names, v.end()));
  }
  return static_cast<std::size_t>(found - names.begin());
}

std::expected<std::vector<std::string>, Error> read_string_list(const Value& v) {
  if (!v.is_array()) {
    return std::unexpected(invalid_type(v, "a sequence"));
  }
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    auto text = read_string(item);
    if (!text) {
      return std::unexpected(std::move(text.error()));
    }
    out.push_back(std::move(*text));
  }
  return out;
}

// Splits an object into the index of its tag and a body holding the other members in their order.
// A second tag is refused during the walk, so it is reported before an unknown tag value; a
// missing tag can only be known after the walk.
std::expected<Tagged, Error> read_tagged(const Value& v, std::string_view expecting,
                                         std::string_view tag,
                                         std::span<const std::string_view> names) {
  if (!v.is_object()) {
    return std::unexpected(invalid_type(v, expecting));
  }
  const Value* tag_value = nullptr;
  Object body;
  for (const Member& member : v.as_object()) {
    if (member.key != tag) {
      body.push_back(member);
      continue;
    }
    if (tag_value != nullptr) {
      return std::unexpected(duplicate_field(tag, member.key_end));
    }
    tag_value = &member.value;
  }
  if (tag_value == nullptr) {
    return std::unexpected(missing_field(tag, v.end()));
  }
  const auto variant = read_variant(*tag_value, names);
  if (!variant) {
    return std::unexpected(variant.error());
  }
  Tagged out{*variant, Value(std::move(body))};
  // The rebuilt body takes the span of the whole object, so a later missing-field error on it
  // still points into the source text.
  out.body.set_span(v.start(), v.end());
  return out;
}

ObjectFields::ObjectFields(std::string_view record, std::initializer_list<std::string_view> keys,
                           UnknownKeys unknown)
    : record_(record), keys_(keys), seen_(keys.size(), false), unknown_(unknown) {}

// Members are handed to on_member in document order, and the first error ends the walk. The seen
// marks are not cleared here, so one ObjectFields serves one object; a second read would report
// its keys as duplicates.
std::expected<void, Error> ObjectFields::read(const Value& object, const OnMember& on_member) {
  if (!object.is_object()) {
    return std::unexpected(invalid_type(object, record_));
  }
  // Kept for require, which reports a missing key at the end of the object.
  end_ = object.end();
  for (const Member& member : object.as_object()) {
    const auto known = std::find(keys_.begin(), keys_.end(), member.key);
    if (known == keys_.end()) {
      if (unknown_ == UnknownKeys::refuse) {
        return std::unexpected(unknown_field(member.key, keys_, member.key_end));
      }
      // Skipped keys leave no mark, so a repeated unknown key passes too.
      continue;
    }
    const auto index = static_cast<std::size_t>(known - keys_.begin());
    if (seen_[index]) {
      return std::unexpected(duplicate_field(member.key, member.key_end));
    }
    // Marked before the value is read, so a key given as null still counts as present.
    seen_[index] = true;
    // The callback gets a listed key, which lets callers treat their last branch as the one key
    // left over.
    if (auto r = on_member(*known, member.value); !r) {
      return r;
    }
  }
  return {};
}

// A key that was not listed in the constructor is never seen, so requiring one would always fail.
bool ObjectFields::seen(std::string_view key) const {
  const auto known = std::find(keys_.begin(), keys_.end(), key);
  return known != keys_.end() && seen_[static_cast<std::size_t>(known - keys_.begin())];
}

// Call this after a successful read, which sets the marks and the end position. With several keys
// missing, the first in the caller's order is reported.
std::expected<void, Error> ObjectFields::require(
    std::initializer_list<std::string_view> keys) const {
  for (const std::string_view key : keys) {
    if (!seen(key)) {
      return std::unexpected(missing_field(key, end_));
    }
  }
  return {};
}

}  // namespace swaylet_core::json

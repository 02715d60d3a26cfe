#pragma once

// Reading typed records out of a json::Value with the reader's fixed
// messages: every record reader of the project (manifests, the state file,
// the catalogue, command arguments) words its failures through these.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::json {

// How a value found is named in a message: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "map", "sequence".
std::string describe(const Value& found);

// A list of accepted names: "`a`", "`a` or `b`", "one of `a`, `b`, `c`";
// no names at all reads "there are no fields".
std::string expected_list(std::span<const std::string_view> names);

Error invalid_type(const Value& found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, Position at);
Error missing_field(std::string_view key, Position at);
Error duplicate_field(std::string_view key, Position at);
Error unknown_field(std::string_view key, std::span<const std::string_view> accepted, Position at);
Error unknown_variant(std::string_view value, std::span<const std::string_view> accepted,
                      Position at);
// A message of the record's own, placed where `at` ends.
Error custom(std::string message, const Value& at);

// Where a failure about this value is reported: at the opening bracket of a
// map or sequence, after the last byte of anything else.
Position error_position(const Value& found);

// Typed values. Integers must be written without fraction or exponent and fit
// the type (else "invalid value" for a whole number out of range, "invalid
// type" for anything else); f32 and f64 take any number.
std::expected<bool, Error> read_bool(const Value& v);
std::expected<std::string, Error> read_string(const Value& v);
std::expected<std::uint8_t, Error> read_u8(const Value& v);
std::expected<std::uint16_t, Error> read_u16(const Value& v);
std::expected<std::uint32_t, Error> read_u32(const Value& v);
std::expected<std::uint64_t, Error> read_u64(const Value& v);
std::expected<std::int32_t, Error> read_i32(const Value& v);
std::expected<std::int64_t, Error> read_i64(const Value& v);
// Rounded to single precision; a magnitude beyond its range is "invalid value".
std::expected<float, Error> read_f32(const Value& v);
std::expected<double, Error> read_f64(const Value& v);
// One of `names` (compared exactly); returns its index.
std::expected<std::size_t, Error> read_variant(const Value& v,
                                               std::span<const std::string_view> names);
// A sequence of strings, in order.
std::expected<std::vector<std::string>, Error> read_string_list(const Value& v);

// Reads `null` as an absent value and anything else with `read`.
template <class T, class Read>
std::expected<std::optional<T>, Error> read_optional(const Value& v, Read&& read) {
  if (v.is_null()) {
    return std::optional<T>();
  }
  auto r = read(v);
  if (!r) {
    return std::unexpected(std::move(r.error()));
  }
  return std::optional<T>(std::move(*r));
}

// Stores a successful read in `field`, or hands the failure on: the body of
// most ObjectFields callbacks.
template <class T>
std::expected<void, Error> assign(T& field, std::expected<T, Error> read) {
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  field = std::move(*read);
  return {};
}

// A variant told apart by a tag key that may stand anywhere in its object
// (an "internally tagged" record): the index of the tag's value among
// `names` and the object without its tag, for the variant's own reader.
struct Tagged {
  std::size_t variant = 0;
  Value body;
};
// `expecting` is what a non-object is reported as expecting; a missing or
// repeated tag is "missing field"/"duplicate field", a tag outside `names`
// "unknown variant".
std::expected<Tagged, Error> read_tagged(const Value& v, std::string_view expecting,
                                         std::string_view tag,
                                         std::span<const std::string_view> names);

enum class UnknownKeys { skip, refuse };

// Walks an object the strict way: members in document order, a known key
// given twice is "duplicate field", an unknown key is skipped or refused, and
// required keys are checked afterwards in a fixed order.
class ObjectFields {
 public:
  // `record` is what a non-object is reported as expecting ("struct Foo").
  ObjectFields(std::string_view record, std::initializer_list<std::string_view> keys,
               UnknownKeys unknown);

  using OnMember = std::function<std::expected<void, Error>(std::string_view key, const Value&)>;

  // Calls `on_member` for each known key in document order; the first
  // failure (its own or one of the rules above) ends the walk.
  std::expected<void, Error> read(const Value& object, const OnMember& on_member);

  bool seen(std::string_view key) const;
  // The first of `keys` that was not seen, as "missing field" at the
  // object's closing brace.
  std::expected<void, Error> require(std::initializer_list<std::string_view> keys) const;

 private:
  std::string record_;
  std::vector<std::string_view> keys_;
  std::vector<bool> seen_;
  UnknownKeys unknown_;
  Position end_;
};

}  // namespace swaylet_core::json

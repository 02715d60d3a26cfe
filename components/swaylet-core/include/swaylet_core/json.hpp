#pragma once

// The project's one JSON document model: a strict reader that keeps every
// object member in document order (repeated keys included) with the line and
// column where each value ends, and a writer with a fixed pretty form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace swaylet_core::json {

// Where the reader stood: line counted from 1, column = bytes of that line
// read so far (0 right after a line break).
struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// A reading failure: a fixed message and the position where reading stopped.
struct Error {
  std::string message;
  Position position;

  // The message followed by " at line L column C".
  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Type { null, boolean, integer, floating, string, array, object };

class Value {
  // Non-negative integers are kept as uint64, negative ones as int64.
  using Data = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, float, double,
                            std::string, std::vector<Value>, std::vector<Member>>;

 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(whole(i)) {}
  Value(long i) : data_(whole(i)) {}
  Value(long long i) : data_(whole(i)) {}
  Value(unsigned u) : data_(std::uint64_t{u}) {}
  Value(unsigned long u) : data_(std::uint64_t{u}) {}
  Value(unsigned long long u) : data_(std::uint64_t{u}) {}
  // A float is written in its shortest single-precision form, a double in
  // its shortest double-precision form.
  Value(float f) : data_(f) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  template <class T>
  static Value optional(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
  }

  Type type() const;
  bool is_null() const { return type() == Type::null; }
  bool is_bool() const { return type() == Type::boolean; }
  // A whole number written without fraction or exponent that fits 64 bits.
  bool is_integer() const { return type() == Type::integer; }
  bool is_floating() const { return type() == Type::floating; }
  bool is_number() const { return is_integer() || is_floating(); }
  bool is_string() const { return type() == Type::string; }
  bool is_array() const { return type() == Type::array; }
  bool is_object() const { return type() == Type::object; }

  // Accessors; each expects the matching type (checked by the caller).
  bool as_bool() const { return std::get<bool>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }
  // Integers: the value when it fits the result type.
  std::optional<std::int64_t> as_i64() const;
  std::optional<std::uint64_t> as_u64() const;
  bool is_negative_integer() const { return std::holds_alternative<std::int64_t>(data_); }
  // Any number as a double (integers converted, floats as read).
  double as_f64() const;

  // The first member with this key, or nullptr (also for a non-object).
  const Value* find(std::string_view key) const;

  // Where the value starts (column counts its first byte) and ends (column
  // counts its last byte). Values built in code have default positions.
  Position start() const { return start_; }
  Position end() const { return end_; }
  void set_span(Position start, Position end) {
    start_ = start;
    end_ = end;
  }

  friend bool operator==(const Value& a, const Value& b);

 private:
  static Data whole(long long i) {
    return i < 0 ? Data(std::int64_t{i}) : Data(static_cast<std::uint64_t>(i));
  }

  Data data_;
  Position start_;
  Position end_;

 public:
  const Data& data() const { return data_; }
};

struct Member {
  std::string key;
  Position key_end;  // just after the key's closing quote
  Value value;

  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};

struct ParseOptions {
  // Deepest nesting of arrays and objects; deeper input is refused.
  std::size_t max_depth = 128;
  // Refuses a top-level value that is not an object at its first token
  // ("top-level value is not an object"), before anything inside it is read:
  // a reader that wants an object learns nothing more from the rest.
  bool object_root = false;
};

// Reads one JSON text. Refuses a byte-order mark, content after the value,
// invalid UTF-8, a NUL byte, a surrogate escape without its pair, a number
// beyond a double's range, comments, trailing commas, NaN and nesting past
// max_depth. A number too small for a double reads as zero.
std::expected<Value, Error> parse(std::string_view text, ParseOptions options = {});

// For a large text of which only a few top-level members matter: the
// top-level value with only the members named in `keep` (a scalar whole, an
// array or object empty: its kind is all a reader learns of it). Once a kept
// key has come a second time no later member is kept: a reader of the
// members stops at that repeat. Everything else is read and checked as
// parse() does, but never stored, and strings are decoded in place, so
// `text` is used up (its content is lost).
std::expected<Value, Error> parse_members(std::string& text, std::span<const std::string_view> keep,
                                          ParseOptions options = {});

// Two-space pretty form: each member or element on its own line, "key": value,
// empty containers as {} and [], no line break after the last brace.
std::string write_pretty(const Value& value);
// No white space at all.
std::string write_compact(const Value& value);

// Shortest text that reads back as the same value; whole numbers carry ".0";
// plain decimal for magnitudes from 1e-6 up to below 1e13 (float) or from
// 1e-5 up to below 1e16 (double), exponent form outside; not finite: "null".
std::string format_f32(float value);
std::string format_f64(double value);

// A JSON string literal: quotes, backslashes and control characters escaped,
// everything else unchanged.
std::string quote(std::string_view text);

}  // namespace swaylet_core::json

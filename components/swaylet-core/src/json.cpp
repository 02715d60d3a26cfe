#include "swaylet_core/json.hpp"

#include <fmt/format.h>
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace swaylet_core::json {

std::string Error::to_string() const {
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

Type Value::type() const {
  switch (data_.index()) {
    case 0:
      return Type::null;
    case 1:
      return Type::boolean;
    case 2:
    case 3:
      return Type::integer;
    case 4:
    case 5:
      return Type::floating;
    case 6:
      return Type::string;
    case 7:
      return Type::array;
    default:
      return Type::object;
  }
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) {
    return *i;
  }
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    if (*u <= static_cast<std::uint64_t>(INT64_MAX)) {
      return static_cast<std::int64_t>(*u);
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    return *u;
  }
  return std::nullopt;
}

double Value::as_f64() const {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
          return static_cast<double>(v);
        } else {
          return 0.0;
        }
      },
      data_);
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) {
    return nullptr;
  }
  for (const Member& m : as_object()) {
    if (m.key == key) {
      return &m.value;
    }
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  // Numbers compare by value whatever width they were stored in.
  if (a.is_number() && b.is_number()) {
    if (a.is_integer() && b.is_integer()) {
      return a.as_i64() == b.as_i64() && a.as_u64() == b.as_u64();
    }
    return a.is_floating() == b.is_floating() && a.as_f64() == b.as_f64();
  }
  return a.data_ == b.data_;
}

namespace {

// ---------------------------------------------------------------- reading

// Hands RapidJSON its input one byte at a time while counting lines and
// columns, so every event knows where the reader stands.
class TrackingStream {
 public:
  using Ch = char;
  explicit TrackingStream(std::string_view text) : text_(text) {}

  Ch Peek() const { return offset_ < text_.size() ? text_[offset_] : '\0'; }
  Ch Take() {
    if (offset_ >= text_.size()) {
      return '\0';
    }
    const Ch c = text_[offset_++];
    if (c == '\n') {
      ++position_.line;
      position_.column = 0;
    } else {
      ++position_.column;
    }
    return c;
  }
  std::size_t Tell() const { return offset_; }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  Position position() const { return position_; }
  // The position of the byte at `offset`, counting that byte as read.
  Position position_at(std::size_t offset) const {
    Position p;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++p.line;
        p.column = 0;
      } else {
        ++p.column;
      }
    }
    if (offset < text_.size() && text_[offset] != '\n') {
      ++p.column;
    }
    return p;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  Position position_;
};

class DocumentBuilder {
 public:
  DocumentBuilder(const TrackingStream& stream, std::size_t max_depth)
      : stream_(stream), max_depth_(max_depth) {}

  bool Null() { return add(Value()); }
  bool Bool(bool b) { return add(Value(b)); }
  // Numbers arrive as their text (kParseNumbersAsStringsFlag) so that whole
  // numbers can be told from fractions.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return add(number_from_text(std::string_view(text, length)));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return add(Value(std::string(text, length)));
  }
  bool StartObject() { return open(Value(Object{})); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    Member member;
    member.key.assign(text, length);
    member.key_end = stream_.position();
    stack_.back().as_object().push_back(std::move(member));
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Value(Array{})); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool too_deep() const { return too_deep_; }
  Value take_root() { return std::move(root_); }

 private:
  static Value number_from_text(std::string_view text) {
    const bool whole = text.find_first_of(".eE") == std::string_view::npos;
    if (whole) {
      if (text.front() == '-') {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc() && end == text.data() + text.size()) {
          // -0 is a whole number too; keep it apart from the unsigned zero.
          return v == 0 ? Value(std::uint64_t{0}) : Value(v);
        }
      } else {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc() && end == text.data() + text.size()) {
          return Value(v);
        }
      }
      // Too wide for 64 bits: it can only be read as a fraction.
    }
    double d = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return Value(d);
  }

  bool open(Value container) {
    if (stack_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    container.set_span(bracket_position(), Position{});
    stack_.push_back(std::move(container));
    return true;
  }

  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    done.set_span(done.start(), bracket_position());
    return place(std::move(done));
  }

  bool add(Value v) {
    // A scalar is reported once it has been read whole: it starts and ends there.
    v.set_span(stream_.position(), stream_.position());
    return place(std::move(v));
  }

  bool place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
    } else if (stack_.back().is_array()) {
      stack_.back().as_array().push_back(std::move(v));
    } else {
      stack_.back().as_object().back().value = std::move(v);
    }
    return true;
  }

  // The iterative reader reports a bracket before taking it from the
  // stream: count it as read, so the position names the bracket itself.
  Position bracket_position() const {
    Position p = stream_.position();
    const char next = stream_.Peek();
    if (next == '{' || next == '}' || next == '[' || next == ']') {
      ++p.column;
    }
    return p;
  }

  const TrackingStream& stream_;
  std::size_t max_depth_;
  std::vector<Value> stack_;
  Value root_;
  bool too_deep_ = false;
};

std::string_view syntax_message(rapidjson::ParseErrorCode code) {
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
      return "EOF while parsing a value";
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return "trailing characters";
    case rapidjson::kParseErrorValueInvalid:
      return "expected value";
    case rapidjson::kParseErrorObjectMissName:
      return "key must be a string";
    case rapidjson::kParseErrorObjectMissColon:
      return "expected `:`";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return "expected `,` or `}`";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return "expected `,` or `]`";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return "invalid escape";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return "lone leading surrogate in hex escape";
    case rapidjson::kParseErrorStringEscapeInvalid:
      return "invalid escape";
    case rapidjson::kParseErrorStringMissQuotationMark:
      return "EOF while parsing a string";
    case rapidjson::kParseErrorStringInvalidEncoding:
      return "invalid unicode code point or control character in string";
    case rapidjson::kParseErrorNumberTooBig:
      return "number out of range";
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
      return "invalid number";
    default:
      return "syntax error";
  }
}

}  // namespace

std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(Error{"byte order mark is not allowed", Position{1, 0}});
  }
  TrackingStream stream(text);
  DocumentBuilder builder(stream, options.max_depth);
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseIterativeFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (result.IsError()) {
    const Position at = stream.position_at(result.Offset());
    if (builder.too_deep()) {
      return std::unexpected(Error{"recursion limit exceeded", at});
    }
    // An unterminated string or document reports where the input ran out.
    const bool at_end = result.Offset() >= text.size();
    return std::unexpected(
        Error{std::string(syntax_message(result.Code())), at_end ? stream.position() : at});
  }
  return builder.take_root();
}

// ---------------------------------------------------------------- writing

namespace {

// Lays out the shortest round-trip digits of `value` the way the reader
// expects them back: plain decimal inside [10^min_exp, 10^max_exp).
template <class F>
std::string format_float(F value, int min_exp, int max_exp) {
  if (!std::isfinite(value)) {
    return "null";
  }
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  if (digits == "0") {
    out += "0.0";
    return out;
  }
  const int n = static_cast<int>(digits.size());
  if (exponent >= min_exp && exponent < max_exp) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (exponent + 1 >= n) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += fmt::format("e{}", exponent);
  return out;
}

void write(const Value& value, int indent, bool pretty, std::string& out) {
  const auto newline = [&](int level) {
    if (pretty) {
      out.push_back('\n');
      out.append(static_cast<std::size_t>(level) * 2, ' ');
    }
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          out += fmt::format("{}", v);
        } else if constexpr (std::is_same_v<T, float>) {
          out += format_f32(v);
        } else if constexpr (std::is_same_v<T, double>) {
          out += format_f64(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += quote(v);
        } else if constexpr (std::is_same_v<T, Array>) {
          if (v.empty()) {
            out += "[]";
            return;
          }
          out.push_back('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) {
              out.push_back(',');
            }
            newline(indent + 1);
            write(v[i], indent + 1, pretty, out);
          }
          newline(indent);
          out.push_back(']');
        } else {
          if (v.empty()) {
            out += "{}";
            return;
          }
          out.push_back('{');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) {
              out.push_back(',');
            }
            newline(indent + 1);
            out += quote(v[i].key);
            out += pretty ? ": " : ":";
            write(v[i].value, indent + 1, pretty, out);
          }
          newline(indent);
          out.push_back('}');
        }
      },
      value.data());
}

}  // namespace

std::string format_f32(float value) {
  return format_float(value, -6, 13);
}
std::string format_f64(double value) {
  return format_float(value, -5, 16);
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write(value, 0, true, out);
  return out;
}

std::string write_compact(const Value& value) {
  std::string out;
  write(value, 0, false, out);
  return out;
}

}  // namespace swaylet_core::json

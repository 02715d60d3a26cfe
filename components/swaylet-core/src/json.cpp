#include "swaylet_core/json.hpp"

#include <fmt/format.h>
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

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
  // Decoding in place: strings are written back into `text` as they are read.
  explicit TrackingStream(std::string& text) : text_(text), writable_(text.data()) {}

  Ch Peek() const { return offset_ < text_.size() ? text_[offset_] : '\0'; }
  Ch Take() {
    if (offset_ >= text_.size()) {
      return '\0';
    }
    const Ch c = text_[offset_++];
    if (c == '\n') {
      recent_breaks_[breaks_seen_++ % recent_breaks_.size()] = offset_ - 1;
      ++position_.line;
      position_.column = 0;
    } else {
      ++position_.column;
    }
    return c;
  }
  std::size_t Tell() const { return offset_; }
  // Where the next byte is read from, when reading in place.
  const char* cursor() const { return writable_ != nullptr ? writable_ + offset_ : nullptr; }
  // Only used in place, where a decoded string never outruns its source.
  Ch* PutBegin() { return write_ = writable_ + offset_; }
  // Never ahead of what was read: a byte sequence cut off by the end of the
  // text makes the reader put bytes it never took, and the text ends there.
  void Put(Ch c) {
    if (write_ < writable_ + offset_)
      *write_++ = c;
  }
  void Flush() {}
  std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(write_ - begin); }

  Position position() const { return position_; }
  // The position of the byte at `offset`, counting that byte as read.
  Position position_at(std::size_t offset) const {
    if (writable_ != nullptr && offset <= offset_) {
      // Read in place, the bytes behind the cursor may have been written
      // over; the line breaks read last tell the lines instead. A failure
      // lies within the token being read, a few bytes at most.
      Position p = position_;
      bool at_break = false;
      std::size_t line_start = offset_ - position_.column;
      const std::size_t known = std::min(breaks_seen_, recent_breaks_.size());
      for (std::size_t back = 0; back < known && line_start > offset; ++back) {
        const std::size_t at = recent_breaks_[(breaks_seen_ - 1 - back) % recent_breaks_.size()];
        if (at < offset)
          break;
        at_break = at_break || at == offset;
        --p.line;
        // The start of the line that ends at this break.
        line_start = 0;
        if (back + 1 < known) {
          line_start = recent_breaks_[(breaks_seen_ - 2 - back) % recent_breaks_.size()] + 1;
        } else if (breaks_seen_ > known) {
          line_start = offset;  // further back than remembered: a best guess
        }
      }
      p.column = static_cast<std::uint32_t>(offset - std::min(offset, line_start));
      if (offset < text_.size() && !at_break && !(offset == offset_ && text_[offset] == '\n'))
        ++p.column;
      return p;
    }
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
  char* writable_ = nullptr;
  char* write_ = nullptr;
  // Where the last line breaks were read, for positions behind the cursor
  // when reading in place.
  std::array<std::size_t, 8> recent_breaks_{};
  std::size_t breaks_seen_ = 0;
  std::size_t offset_ = 0;
  Position position_;
};

// Builds the document, or with `keep` only the members of the top-level
// object named there: their scalars whole, their containers empty. Whatever
// it drops is still read and checked, only never stored.
class DocumentBuilder {
 public:
  DocumentBuilder(const TrackingStream& stream, const ParseOptions& options,
                  const std::span<const std::string_view>* keep = nullptr)
      : stream_(stream),
        max_depth_(options.max_depth),
        object_root_(options.object_root),
        keep_(keep) {}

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
    // Read in place, the reader hands over where the number ends.
    if (text == stream_.cursor())
      text -= length;
    auto number = number_from_text(std::string_view(text, length));
    if (!number) {
      failure_ = "number out of range";
      return false;
    }
    return add(std::move(*number));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (holds_surrogate(std::string_view(text, length))) {
      failure_ = kLoneSurrogate;
      return false;
    }
    if (refused_as_root(false))
      return false;
    if (dropping())
      return true;
    return add(Value(std::string(text, length)));
  }
  bool StartObject() { return open(Value(Object{})); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (holds_surrogate(std::string_view(text, length))) {
      failure_ = kLoneSurrogate;
      return false;
    }
    if (skip_ > 0)
      return true;
    if (keep_ != nullptr && !keeps(std::string_view(text, length))) {
      drop_next_ = true;
      return true;
    }
    Member member;
    member.key.assign(text, length);
    member.key_end = stream_.position();
    stack_.back().as_object().push_back(std::move(member));
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Value(Array{})); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  // Why the builder stopped the reader, when it did.
  std::string_view failure() const { return failure_; }
  Value take_root() { return std::move(root_); }

 private:
  static constexpr std::string_view kLoneSurrogate = "lone surrogate in hex escape";
  static constexpr std::string_view kNotAnObject = "top-level value is not an object";

  // The reader pairs a leading surrogate escape with the trailing one after
  // it, but encodes a trailing one that stands alone as if it were a
  // character: its three bytes (ED A0..BF xx) are no UTF-8, and no writer
  // could give them back. Raw input never holds them, as it is validated.
  static bool holds_surrogate(std::string_view text) {
    for (std::size_t at = text.find('\xED'); at != std::string_view::npos;
         at = text.find('\xED', at + 1)) {
      if (at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0xA0)
        return true;
    }
    return false;
  }

  // The decimal exponent of the number's leading digit: enough to tell a
  // number too large for a double from one too small to be told from zero.
  static long magnitude(std::string_view text) {
    if (text.front() == '-')
      text.remove_prefix(1);
    const std::size_t e_at = text.find_first_of("eE");
    long exponent = 0;
    if (e_at != std::string_view::npos) {
      std::string_view digits = text.substr(e_at + 1);
      const bool negative = digits.front() == '-';
      if (digits.front() == '-' || digits.front() == '+')
        digits.remove_prefix(1);
      for (char c : digits) {
        // The reader has already capped how far an exponent can go.
        exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000L);
      }
      if (negative)
        exponent = -exponent;
      text = text.substr(0, e_at);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos)
      return exponent + static_cast<long>(whole.size() - first) - 1;
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const std::size_t leading = fraction.find_first_not_of('0');
    if (leading == std::string_view::npos)
      return exponent;  // zero
    return exponent - static_cast<long>(leading) - 1;
  }

  // None for a magnitude beyond a double's range; one too small for a
  // double reads as zero, the nearest value there is.
  static std::optional<Value> number_from_text(std::string_view text) {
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
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc::result_out_of_range) {
      if (magnitude(text) > 0)
        return std::nullopt;
      return Value(text.front() == '-' ? -0.0 : 0.0);
    }
    return Value(d);
  }

  // Whether a top-level member with this key is stored. A kept key stored
  // twice ends the keeping: however often a hostile text repeats it, the
  // reader holds two of it at most.
  bool keeps(std::string_view key) {
    if (repeated_ || std::ranges::find(*keep_, key) == keep_->end())
      return false;
    const Object& kept = stack_.back().as_object();
    repeated_ = std::ranges::any_of(kept, [&](const Member& m) { return m.key == key; });
    return true;
  }

  // Refuses a first value that is not an object when only an object will do.
  bool refused_as_root(bool is_object) {
    if (!object_root_ || !stack_.empty() || is_object)
      return false;
    failure_ = kNotAnObject;
    return true;
  }

  // True for a value that is not kept (taken from the flag of its key).
  bool dropping() {
    if (skip_ > 0)
      return true;
    return std::exchange(drop_next_, false);
  }

  bool open(Value container) {
    if (refused_as_root(container.is_object()))
      return false;
    if (depth_ >= max_depth_) {
      failure_ = "recursion limit exceeded";
      return false;
    }
    ++depth_;
    if (dropping()) {
      ++skip_;
      return true;
    }
    container.set_span(bracket_position(), Position{});
    if (keep_ != nullptr && !stack_.empty()) {
      // A kept member's container: its kind is kept, its content skipped.
      place(std::move(container));
      skip_ = 1;
      kept_container_ = true;
      return true;
    }
    stack_.push_back(std::move(container));
    return true;
  }

  bool close() {
    --depth_;
    if (skip_ > 0) {
      if (--skip_ == 0 && std::exchange(kept_container_, false)) {
        // Its place in the top-level value, which a hostile text may make
        // an array as well as an object.
        Value& top = stack_.back();
        Value& kept = top.is_array() ? top.as_array().back() : top.as_object().back().value;
        kept.set_span(kept.start(), bracket_position());
      }
      return true;
    }
    Value done = std::move(stack_.back());
    stack_.pop_back();
    done.set_span(done.start(), bracket_position());
    return place(std::move(done));
  }

  bool add(Value v) {
    if (refused_as_root(false))
      return false;
    if (dropping())
      return true;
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
  bool object_root_;
  const std::span<const std::string_view>* keep_;
  std::vector<Value> stack_;
  Value root_;
  std::string_view failure_;
  std::size_t depth_ = 0;
  // Containers entered since a value began that is not stored.
  std::size_t skip_ = 0;
  bool drop_next_ = false;
  bool kept_container_ = false;
  // A kept key has come twice: nothing further is kept.
  bool repeated_ = false;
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

namespace {

template <unsigned kExtraFlags>
std::expected<Value, Error> read_document(TrackingStream& stream, std::string_view text,
                                          DocumentBuilder& builder) {
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseIterativeFlag |
                              rapidjson::kParseNumbersAsStringsFlag | kExtraFlags;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (result.IsError()) {
    const Position at = stream.position_at(result.Offset());
    if (!builder.failure().empty()) {
      return std::unexpected(Error{std::string(builder.failure()), at});
    }
    // An unterminated string or document reports where the input ran out.
    const bool at_end = result.Offset() >= text.size();
    return std::unexpected(
        Error{std::string(syntax_message(result.Code())), at_end ? stream.position() : at});
  }
  return builder.take_root();
}

// Refusals before any reading.
std::optional<Error> refused_text(std::string_view text, const TrackingStream& stream) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error{"byte order mark is not allowed", Position{1, 0}};
  }
  // The reader takes a NUL byte for the end of its input, so a document
  // would end silently there: no NUL belongs in JSON text (one inside a
  // string is written \u0000).
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return Error{"NUL byte in the text", stream.position_at(nul)};
  }
  return std::nullopt;
}

}  // namespace

std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
  TrackingStream stream(text);
  if (auto refused = refused_text(text, stream))
    return std::unexpected(std::move(*refused));
  DocumentBuilder builder(stream, options);
  return read_document<0>(stream, text, builder);
}

std::expected<Value, Error> parse_members(std::string& text, std::span<const std::string_view> keep,
                                          ParseOptions options) {
  TrackingStream stream(text);
  if (auto refused = refused_text(text, stream))
    return std::unexpected(std::move(*refused));
  DocumentBuilder builder(stream, options, &keep);
  return read_document<rapidjson::kParseInsituFlag>(stream, text, builder);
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

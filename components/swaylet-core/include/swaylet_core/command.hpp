#pragma once

// The grammar of "swaylet://" links: one link text in, one command or one
// error out. Plain logic with no state; every input is safe to hand in.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace swaylet_core::command {

inline constexpr std::string_view kScheme = "swaylet";

inline constexpr std::size_t kMaxLinkBytes = 512;
inline constexpr std::size_t kMaxParams = 8;
inline constexpr std::size_t kMaxValueBytes = 64;
inline constexpr std::size_t kMaxVerbChars = 32;

struct Bless {};
struct Ritual {};
struct Show {};
struct Hide {};
struct Toggle {};
struct Next {};
struct Previous {};
struct Charm {
  std::string id;
};
struct Emoji {
  std::string e;
};

using LinkCommand = std::variant<Bless, Ritual, Show, Hide, Toggle, Next, Previous, Charm, Emoji>;

class LinkError {
 public:
  enum class Kind {
    too_long,
    not_our_scheme,
    unknown_command,
    missing_parameter,
    invalid_parameter
  };

  static LinkError too_long() { return {Kind::too_long, {}}; }
  static LinkError not_our_scheme() { return {Kind::not_our_scheme, {}}; }
  static LinkError unknown_command(std::string verb) {
    return {Kind::unknown_command, std::move(verb)};
  }
  static LinkError missing_parameter(std::string name) {
    return {Kind::missing_parameter, std::move(name)};
  }
  // `what` is a parameter name or one of "encoding", "too many parameters",
  // "value too long".
  static LinkError invalid_parameter(std::string what) {
    return {Kind::invalid_parameter, std::move(what)};
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string message() const;

  friend bool operator==(const LinkError&, const LinkError&) = default;

 private:
  LinkError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

using Params = std::vector<std::pair<std::string, std::string>>;

std::expected<LinkCommand, LinkError> parse(std::string_view link);

// "+" is a space, "%XY" a byte; the result must be valid UTF-8.
std::expected<std::string, std::monostate> percent_decode(std::string_view text);

// The value of the first parameter named `name`.
std::expected<std::string, LinkError> required_param(const Params& params, std::string_view name);

}  // namespace swaylet_core::command

#include "swaylet_core/command.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "swaylet_core/manifest.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::command {

namespace {

char ascii_lower(char c) {
  // Bytes outside A to Z pass unchanged, so UTF-8 sequences survive the lowering.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  // Only the text is lowered, so the prefix must already be in lower case to match.
  return text.size() >= prefix.size() && ascii_lowered(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string LinkError::message() const {
  switch (kind_) {
    case Kind::too_long:
      return "link is too long";
    case Kind::not_our_scheme:
      return fmt::format("not a {}:// link", kScheme);
    case Kind::unknown_command:
      return "unknown command " + detail_;
    case Kind::missing_parameter:
      return "missing parameter " + detail_;
    case Kind::invalid_parameter:
      return "invalid parameter " + detail_;
  }
  return {};
}

std::expected<std::string, std::monostate> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41" has
      // size 3 and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= text.size()) {
        return std::unexpected(std::monostate{});
      }
      const int hi = text::hex_digit(text[i + 1]);
      const int lo = text::hex_digit(text[i + 2]);
      if (hi < 0 || lo < 0) {
        return std::unexpected(std::monostate{});
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked on the finished bytes because one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!text::is_valid_utf8(out)) {
    return std::unexpected(std::monostate{});
  }
  return out;
}

std::expected<std::string, LinkError> required_param(const Params& params, std::string_view name) {
  // The first match wins when a key is repeated. parse stores keys in lower case, so the name
  // asked for must be lower case too.
  for (const auto& [key, value] : params) {
    if (key == name) {
      return value;
    }
  }
  return std::unexpected(LinkError::missing_parameter(std::string(name)));
}

std::expected<LinkCommand, LinkError> parse(std::string_view link) {
  // Measured before trimming, so surrounding blanks count towards the limit and an overlong link
  // costs no further work.
  if (link.size() > kMaxLinkBytes) {
    return std::unexpected(LinkError::too_long());
  }
  const std::string_view trimmed = text::trim(link);
  const std::string prefix = fmt::format("{}://", kScheme);
  if (!starts_with_ignoring_ascii_case(trimmed, prefix)) {
    return std::unexpected(LinkError::not_our_scheme());
  }
  const std::string_view rest = trimmed.substr(prefix.size());
  const std::size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  // "show/" and "show" are the same verb. A slash inside the path stays and ends in an unknown
  // command.
  while (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  const std::string verb = ascii_lowered(path);

  // Every parameter is checked before the verb is looked at.
  Params params;
  std::size_t start = 0;
  while (start <= query.size()) {
    const std::size_t amp = query.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? query.size() : amp;
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) {
      continue;
    }
    // Empty pieces, as in "a=1&&b=2", were skipped above and do not count towards the limit.
    if (params.size() >= kMaxParams) {
      return std::unexpected(LinkError::invalid_parameter("too many parameters"));
    }
    // Splits at the first '=', so "a=b=c" has the value "b=c". Without one, the whole piece is the
    // key and the value is empty.
    const std::size_t equals = piece.find('=');
    const auto key = percent_decode(piece.substr(0, equals));
    if (!key) {
      return std::unexpected(LinkError::invalid_parameter("encoding"));
    }
    const auto value = percent_decode(equals == std::string_view::npos ? std::string_view()
                                                                       : piece.substr(equals + 1));
    if (!value) {
      return std::unexpected(LinkError::invalid_parameter("encoding"));
    }
    // The limit applies to the decoded value: "%41" counts as one byte, not three.
    if (value->size() > kMaxValueBytes) {
      return std::unexpected(LinkError::invalid_parameter("value too long"));
    }
    params.emplace_back(ascii_lowered(*key), *value);
  }

  if (verb == "bless")
    return Bless{};
  if (verb == "ritual")
    return Ritual{};
  if (verb == "show")
    return Show{};
  if (verb == "hide")
    return Hide{};
  if (verb == "toggle")
    return Toggle{};
  if (verb == "next")
    return Next{};
  if (verb == "prev" || verb == "previous")
    return Previous{};
  if (verb == "charm") {
    auto id = required_param(params, "id");
    if (!id) {
      return std::unexpected(id.error());
    }
    if (!manifest::is_valid_id(*id)) {
      return std::unexpected(LinkError::invalid_parameter("id"));
    }
    return Charm{std::move(*id)};
  }
  if (verb == "emoji") {
    auto e = required_param(params, "e");
    if (!e) {
      return std::unexpected(e.error());
    }
    const std::size_t chars = text::count_chars(*e);
    // The limit is in characters rather than bytes, because one emoji can be built from several
    // code points.
    if (chars < 1 || chars > 8) {
      return std::unexpected(LinkError::invalid_parameter("e"));
    }
    return Emoji{std::move(*e)};
  }
  // The verb comes from the link, so it is cut short before it goes into the error message.
  return std::unexpected(
      LinkError::unknown_command(std::string(text::first_chars(verb, kMaxVerbChars))));
}

}  // namespace swaylet_core::command

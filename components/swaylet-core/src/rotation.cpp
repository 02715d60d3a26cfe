#include "swaylet_core/rotation.hpp"

#include "swaylet_core/json_read.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::rotation {

std::expected<PackTime, json::Error> read_pack_time(const json::Value& value) {
  PackTime row;
  json::ObjectFields fields("struct PackTime", {"charm", "at"}, json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) {
    auto s = json::read_string(v);
    if (!s) {
      return std::expected<void, json::Error>(std::unexpected(s.error()));
    }
    (key == "charm" ? row.charm : row.at) = std::move(*s);
    return std::expected<void, json::Error>();
  });
  if (!walked) {
    return std::unexpected(walked.error());
  }
  if (auto r = fields.require({"charm", "at"}); !r) {
    return std::unexpected(r.error());
  }
  return row;
}

json::Value to_json(const PackTime& row) {
  return json::Object{{"charm", {}, row.charm}, {"at", {}, row.at}};
}

std::optional<std::uint32_t> parse_time(std::string_view text) {
  const std::string_view t = text::trim(text);
  const auto colon = t.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view hours = t.substr(0, colon);
  const std::string_view minutes = t.substr(colon + 1);
  const auto digits = [](std::string_view s) {
    std::uint32_t n = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') {
        return std::optional<std::uint32_t>();
      }
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return std::optional<std::uint32_t>(n);
  };
  if (hours.empty() || hours.size() > 2 || minutes.size() != 2) {
    return std::nullopt;
  }
  const auto h = digits(hours);
  const auto m = digits(minutes);
  if (!h || !m || *h > 23 || *m > 59) {
    return std::nullopt;
  }
  return *h * 60 + *m;
}

}  // namespace swaylet_core::rotation

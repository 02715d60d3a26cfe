#pragma once

// News banners from the catalogue: their format and checks, the registry of
// the current catalogue's valid banners, which banners show on a day in a
// country, and the user's close counts. The callers hand in the day and the
// country; nothing here reads a clock or a locale.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_core::banners {

enum class BannerKind { charms, buddy };
enum class BannerTarget { pack, charm, character, none };

struct BannerText {
  std::string title;
  std::string text;
  std::string button;

  friend bool operator==(const BannerText&, const BannerText&) = default;
};

struct Words {
  std::string title;
  std::string text;
  std::string button;

  friend bool operator==(const Words&, const Words&) = default;
};

struct Banner {
  std::string id;
  BannerKind kind = BannerKind::charms;
  std::string title;
  std::string text;
  std::string button;
  BannerTarget target = BannerTarget::none;
  std::string target_id;
  std::vector<std::string> pictures;
  std::string starts;  // first day shown, "YYYY-MM-DD"
  std::string ends;    // last day shown
  std::vector<std::string> countries;
  std::map<std::string, BannerText> translations;  // language code to texts
  bool notify = false;

  // Title, text and button in the language with this code, trimmed, each
  // falling back to the banner's own field when the translation's is empty.
  Words words(std::string_view language) const;
  Words words(i18n::Language language) const { return words(i18n::code(language)); }

  friend bool operator==(const Banner&, const Banner&) = default;
};

// Reads one catalogue element as a Banner (shape and types only).
std::expected<Banner, json::Error> read_banner(const json::Value& value);
// The value rules: ids, dates, lengths and counts.
bool passes_checks(const Banner& banner);

// Replaces the registry with the valid elements: the first of each id, at
// most 50, in catalogue order. Invalid elements are dropped silently.
void set_from(const json::Array& elements);
std::vector<Banner> all();

// The banners shown on `day` in `country` (empty: any country), latest start
// first, ties in the given order.
std::vector<Banner> on_today(const std::vector<Banner>& banners, std::int64_t day,
                             std::string_view country);

// At most 3 banners for the gallery strip: shown on `day` in `country`, not
// hidden, in the given order.
std::vector<Banner> current(const std::vector<Banner>& banners, std::int64_t day,
                            std::string_view country, const std::vector<std::string>& hidden);

using CloseCounts = std::map<std::string, std::uint8_t>;
inline constexpr std::uint8_t kMaxCloses = 3;
inline constexpr std::size_t kMaxCloseIds = 100;

// Counts one close of a banner (at most 3 per id); keeps at most 100 ids by
// dropping the smallest.
void count_close(CloseCounts& closes, std::string_view id);

// The ids closed 3 times, in map order.
std::vector<std::string> hidden_for_good(const CloseCounts& closes);

}  // namespace swaylet_core::banners

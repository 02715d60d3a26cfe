#pragma once

// The greeting settings with their once-a-day bookkeeping, and the pure
// decisions the greetings tick makes over a local day and minute: which
// greeting time is due, whether the daily festival line is, and marking a
// time as shown. Nothing here reads a clock.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::greetings {

struct GreetingTime {
  std::string at;  // "HH:MM"; also its key in Greetings::shown
  bool on = true;
  std::string text;  // the user's own message; empty: a built-in line

  friend bool operator==(const GreetingTime&, const GreetingTime&) = default;
};

// What a save keeps: at most this many times, each message at most this
// many characters.
inline constexpr std::size_t kMaxTimes = 8;
inline constexpr std::size_t kMaxTextChars = 140;

// "09:00", "13:30" and "17:30", each on and without a message.
std::vector<GreetingTime> default_times();

// A default-constructed record is the settings of a first start.
struct Greetings {
  bool on = true;
  std::vector<GreetingTime> times = default_times();
  // For each time's `at`, the local day its greeting was last shown.
  std::map<std::string, std::int64_t> shown;
  // The built-in line (1 .. 16) shown last; 0 before the first.
  std::uint64_t last_line = 0;
  bool festivals = true;
  // Whose festivals: empty for the user's own country, else a region code.
  std::string festival_country;
  std::uint32_t festival_days = 14;
  bool festival_tag = true;
  // The local day the festival line was last shown.
  std::int64_t festival_shown = 0;

  // The first time, in stored order, that is on, parses, has `minute` in the
  // 30 minutes from it (not past midnight) and was not shown on `today`.
  const GreetingTime* due(std::uint32_t minute, std::int64_t today) const;
  // Whether the daily festival line should show now: festivals on, not shown
  // today, and `minute` at or past the earliest enabled time (09:00 when
  // greetings are off or no enabled time parses).
  bool festival_due(std::uint32_t minute, std::int64_t today) const;
  void mark_shown(std::string_view at, std::int64_t today);

  friend bool operator==(const Greetings&, const Greetings&) = default;
};

// The minute of the day (0 .. 1439) of a time written "HH:MM": two
// characters each side of the first ':', each an unsigned decimal number
// that may begin with one '+', the hour at most 23 and the minute at most
// 59; surrounding white space ignored. None for anything else ("9:00",
// "09:00:00").
std::optional<std::uint32_t> parse_at(std::string_view text);

// The object of the state file's "greetings" key: every key optional with its
// default, unknown keys skipped, a key given twice refused, numbers whole and
// in their type's range; the content is not judged.
std::expected<Greetings, json::Error> read(const json::Value& value);
// The nine keys in their order, "shown" by key.
json::Value to_json(const Greetings& greetings);

// Why a page's settings are refused, in the order they are tested.
enum class SaveRefusal { too_many, bad_time, too_long, bad_country, same_time };
// "too_many", "bad_time", "too_long", "bad_country", "same_time".
std::string_view code(SaveRefusal refusal);

// The settings a page sends, tested and tidied: at most 8 times, each `at`
// in its two-digit form and its message trimmed (at most 140 characters), a
// festival window other than 3, 7, 14 or 30 days made 14, the country
// trimmed and empty or two capital letters, the times sorted and none twice.
// The bookkeeping fields are left as they come.
std::expected<Greetings, SaveRefusal> normalised(Greetings settings);

// `settings` with the bookkeeping of `stored` (what the page holds of it may
// be stale), `shown` keeping only the times that remain.
Greetings with_stored_bookkeeping(Greetings settings, const Greetings& stored);

// The first word of a full name (split at white space), at most 24
// characters; empty when the name holds no word.
std::string first_name(std::string_view full_name);

}  // namespace swaylet_core::greetings

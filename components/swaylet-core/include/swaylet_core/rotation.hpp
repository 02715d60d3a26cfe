#pragma once

// The charm timer's records and rules: which charms take turns and when, the
// time tables that name a charm for each time of day, and the pure decisions
// of whether the charm is due to change and which charm a table schedules.
// "Now" comes in as Unix seconds with the offset of local time from UTC in
// seconds; nothing here reads a clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::rotation {

// Which charms take turns.
enum class RotationSource { pack, favorites, all_mine, photos };
inline constexpr std::array<std::string_view, 4> kSourceNames = {"pack", "favorites", "allMine",
                                                                 "photos"};

// When the charm changes.
enum class RotationEvery { minutes_15, minutes_30, hour_1, hours_3, daily, startup, times };
inline constexpr std::array<std::string_view, 7> kEveryNames = {"15m",   "30m",     "1h",   "3h",
                                                                "daily", "startup", "times"};

std::string_view name(RotationSource source);
std::string_view name(RotationEvery every);
// The interval of "15m", "30m", "1h" and "3h" in seconds; none for the others.
std::optional<std::int64_t> interval_seconds(RotationEvery every);

// One row of a time table; both texts are kept as written.
struct PackTime {
  std::string charm;
  std::string at;

  friend bool operator==(const PackTime&, const PackTime&) = default;
};

// The timer's settings, kept under "rotation" in the state file; no record
// means the timer is off.
struct Rotation {
  RotationSource source = RotationSource::pack;
  std::string pack;  // empty unless the source is a pack
  RotationEvery every = RotationEvery::hour_1;
  bool shuffle = false;
  bool paused = false;
  std::optional<std::int64_t> last_change;  // Unix seconds of the last change or (re)start
  std::vector<PackTime> times;              // the timer's own table; may be empty

  // Whether an interval or daily timer should change the charm at `now`:
  // never while paused; always without a last change or when the clock went
  // back behind it; "startup" and "times" timers are driven otherwise.
  bool is_due(std::int64_t now, std::int64_t offset) const;

  friend bool operator==(const Rotation&, const Rotation&) = default;
};

// "charm" and "at" are required texts; other keys are ignored; a key given
// twice is an error.
std::expected<PackTime, json::Error> read_pack_time(const json::Value& value);
json::Value to_json(const PackTime& row);
// A sequence of rows, each read with read_pack_time.
std::expected<std::vector<PackTime>, json::Error> read_times(const json::Value& value);
json::Value to_json(const std::vector<PackTime>& rows);

std::expected<RotationSource, json::Error> read_source(const json::Value& value);
std::expected<RotationEvery, json::Error> read_every(const json::Value& value);

// The state file's record: every key may be missing (source "pack", every
// "1h", the rest empty or off); a wrong type, a string outside an
// enumeration, a key given twice or a row without "charm" or "at" is an error.
std::expected<Rotation, json::Error> read_rotation(const json::Value& value);
// All seven keys in order; "lastChange" null without a value.
json::Value to_json(const Rotation& rotation);

// The minute of the day of "H:MM" or "HH:MM" (surrounding white space
// ignored; a number may carry a leading plus sign), hours 0 to 23, minutes 00
// to 59; none for anything else.
std::optional<std::uint32_t> parse_time(std::string_view text);

inline constexpr std::size_t kMaxRows = 96;

// A table fit to keep: rows whose time reads and whose charm is not blank,
// charms trimmed, one row a minute (the later row wins), times written
// "HH:MM", in order of the day, at most the 96 earliest.
std::vector<PackTime> clean_times(const std::vector<PackTime>& rows);

// The first table minute after `minute`, else the day's first (tomorrow's);
// none when no row's time reads. The charms play no part.
std::optional<std::uint32_t> next_time(const std::vector<PackTime>& rows, std::uint32_t minute);

// The charm a table names at `minute` among `members`: the latest row at or
// before it, else the day's last row (still running from yesterday); of rows
// at the same minute the later one. Only rows whose charm is a member,
// exactly as written, and whose time reads count. The result views the
// chosen row's text.
std::optional<std::string_view> scheduled(const std::vector<PackTime>& rows,
                                          const std::vector<std::string>& members,
                                          std::uint32_t minute);

}  // namespace swaylet_core::rotation

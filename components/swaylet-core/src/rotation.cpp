/*
 * Holds the rules for changing charms over time, either after an interval or by a table of times
 * of day. is_due handles the interval and daily settings from the last recorded change, while
 * scheduled and next_time work on the table and take a minute of the day from 0 to 1439. The
 * readers take times as plain text, and parse_time is the one place that gives that text a
 * meaning; clean_times uses it to put rows into a sorted, uniform shape.
 */
#include "swaylet_core/rotation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "swaylet_core/json_read.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::rotation {

namespace {

using Done = std::expected<void, json::Error>;

}  // namespace

// The enum value is the index into kSourceNames, and read_source casts an index back the same way.
// Reordering either the enum or the names alone would change what stored settings mean.
std::string_view name(RotationSource source) {
  return kSourceNames[static_cast<std::size_t>(source)];
}

std::string_view name(RotationEvery every) {
  return kEveryNames[static_cast<std::size_t>(every)];
}

// Gives nothing for the choices that have no fixed length; is_due relies on that to fall through
// to its other rules.
std::optional<std::int64_t> interval_seconds(RotationEvery every) {
  switch (every) {
    case RotationEvery::minutes_15:
      return 900;
    case RotationEvery::minutes_30:
      return 1800;
    case RotationEvery::hour_1:
      return 3600;
    case RotationEvery::hours_3:
      return 10'800;
    case RotationEvery::daily:
    case RotationEvery::startup:
    case RotationEvery::times:
      break;
  }
  return std::nullopt;
}

// Being paused outranks everything. After that, a missing last change, or one later than now
// because the clock was set back, makes it due at once whatever the choice, including startup and
// times.
bool Rotation::is_due(std::int64_t now, std::int64_t offset) const {
  if (paused) {
    return false;
  }
  if (!last_change || now < *last_change) {
    return true;
  }
  // The limit is inclusive: with a 900 second interval and a last change at 1000, it is due from
  // 1900. The saturating subtraction keeps an extreme stored value from overflowing.
  if (auto interval = interval_seconds(every)) {
    // A stored lastChange can be any number: far in the past it is due.
    return saturating_sub(now, *last_change) >= *interval;
  }
  // Compares local days rather than 24 hours, so a change just before midnight is due again just
  // after it. The same offset is applied to both moments.
  if (every == RotationEvery::daily) {
    return local_time::local_day(now, offset) != local_time::local_day(*last_change, offset);
  }
  // startup and times end up here: once a change is recorded, passing time alone does not make
  // them due.
  return false;
}

// Both keys must be present, but "at" is not checked as a time. A row such as "25:00" reads
// without error and is ignored later by the functions that call parse_time.
std::expected<PackTime, json::Error> read_pack_time(const json::Value& value) {
  PackTime row;
  json::ObjectFields fields("struct PackTime", {"charm", "at"}, json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) {
    return json::assign(key == "charm" ? row.charm : row.at, json::read_string(v));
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

std::expected<std::vector<PackTime>, json::Error> read_times(const json::Value& value) {
  if (!value.is_array()) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<PackTime> rows;
  for (const json::Value& item : value.as_array()) {
    auto row = read_pack_time(item);
    if (!row) {
      return std::unexpected(row.error());
    }
    rows.push_back(std::move(*row));
  }
  return rows;
}

json::Value to_json(const std::vector<PackTime>& rows) {
  json::Array out;
  for (const PackTime& row : rows) {
    out.push_back(to_json(row));
  }
  return out;
}

std::expected<RotationSource, json::Error> read_source(const json::Value& value) {
  auto index = json::read_variant(value, kSourceNames);
  if (!index) {
    return std::unexpected(index.error());
  }
  return static_cast<RotationSource>(*index);
}

std::expected<RotationEvery, json::Error> read_every(const json::Value& value) {
  auto index = json::read_variant(value, kEveryNames);
  if (!index) {
    return std::unexpected(index.error());
  }
  return static_cast<RotationEvery>(*index);
}

// No key is required, so an empty object gives a default Rotation, and unknown keys are skipped. A
// known key with a bad value still fails the whole read, including one bad row in "times".
std::expected<Rotation, json::Error> read_rotation(const json::Value& value) {
  Rotation r;
  json::ObjectFields fields("struct Rotation",
                            {"source", "pack", "every", "shuffle", "paused", "lastChange", "times"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "source")
      return json::assign(r.source, read_source(v));
    if (key == "pack")
      return json::assign(r.pack, json::read_string(v));
    if (key == "every")
      return json::assign(r.every, read_every(v));
    if (key == "shuffle")
      return json::assign(r.shuffle, json::read_bool(v));
    if (key == "paused")
      return json::assign(r.paused, json::read_bool(v));
    if (key == "lastChange")
      return json::assign(r.last_change, json::read_optional<std::int64_t>(v, json::read_i64));
    return json::assign(r.times, read_times(v));  // "times"
  });
  if (!walked) {
    return std::unexpected(walked.error());
  }
  return r;
}

json::Value to_json(const Rotation& r) {
  return json::Object{
      {"source", {}, name(r.source)},  {"pack", {}, r.pack},
      {"every", {}, name(r.every)},    {"shuffle", {}, r.shuffle},
      {"paused", {}, r.paused},        {"lastChange", {}, json::Value::optional(r.last_change)},
      {"times", {}, to_json(r.times)},
  };
}

// Turns "H:MM" or "HH:MM" into minutes since midnight: " 7:05 " gives 7 * 60 + 5 = 425. Minutes
// need two digits, so "7:5" is refused, as are "24:00" and "12:60".
std::optional<std::uint32_t> parse_time(std::string_view text) {
  const std::string_view t = text::trim(text);
  const auto colon = t.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view hours = t.substr(0, colon);
  const std::string_view minutes = t.substr(colon + 1);
  if (hours.empty() || hours.size() > 2 || minutes.size() != 2) {
    return std::nullopt;
  }
  const auto h = read_decimal<std::uint32_t>(hours);
  const auto m = read_decimal<std::uint32_t>(minutes);
  if (!h || !m || *h > 23 || *m > 59) {
    return std::nullopt;
  }
  return *h * 60 + *m;
}

std::vector<PackTime> clean_times(const std::vector<PackTime>& rows) {
  // Keying by minute sorts the rows and removes duplicates in one go: "7:05" and "07:05" both land
  // on 425, and the later row replaces the earlier. The views point into rows, so they are copied
  // into strings before returning.
  std::map<std::uint32_t, std::string_view> by_minute;
  for (const PackTime& row : rows) {
    const auto minute = parse_time(row.at);
    const std::string_view charm = text::trim(row.charm);
    if (minute && !charm.empty()) {
      by_minute.insert_or_assign(*minute, charm);
    }
  }
  std::vector<PackTime> cleaned;
  for (const auto& [minute, charm] : by_minute) {
    // Rows are taken in time order, so when there are too many it is the latest times of day that
    // are dropped, not the last ones in the input.
    if (cleaned.size() == kMaxRows) {
      break;
    }
    // Writes two digits for each part, so 425 always comes out as "07:05" however it was typed.
    cleaned.push_back({std::string(charm), fmt::format("{:02}:{:02}", minute / 60, minute % 60)});
  }
  return cleaned;
}

std::optional<std::uint32_t> next_time(const std::vector<PackTime>& rows, std::uint32_t minute) {
  std::vector<std::uint32_t> minutes;
  for (const PackTime& row : rows) {
    if (auto at = parse_time(row.at)) {
      minutes.push_back(*at);
    }
  }
  if (minutes.empty()) {
    return std::nullopt;
  }
  std::sort(minutes.begin(), minutes.end());
  // upper_bound looks for a time strictly after minute, so a row due right now is not its own next
  // time unless it is the only one. With rows at 420 and 1080, minute 420 gives 1080, and minute
  // 1200 wraps to 420 on the next day.
  const auto later = std::upper_bound(minutes.begin(), minutes.end(), minute);
  return later == minutes.end() ? minutes.front() : *later;
}

// Picks the charm that should be showing at minute. With rows at 08:00 and 20:00, minute 600 gives
// the 08:00 row, while minute 420 has no earlier row today and falls back to 20:00, still running
// from the day before. The rows need not be sorted. The result points into rows and must not
// outlive them.
std::optional<std::string_view> scheduled(const std::vector<PackTime>& rows,
                                          const std::vector<std::string>& members,
                                          std::uint32_t minute) {
  const PackTime* latest_before = nullptr;  // the latest at or before `minute`
  std::uint32_t before_minute = 0;
  const PackTime* latest_of_day = nullptr;  // the latest of all, running since yesterday
  std::uint32_t day_minute = 0;
  for (const PackTime& row : rows) {
    const auto at = parse_time(row.at);
    // Rows for charms not in members are skipped before choosing, so the previous usable row stays
    // in force instead of leaving a gap. The names are compared exactly, with no trimming.
    if (!at || std::find(members.begin(), members.end(), row.charm) == members.end()) {
      continue;
    }
    // ">=": of rows at the same minute the later one wins.
    if (*at <= minute && (!latest_before || *at >= before_minute)) {
      latest_before = &row;
      before_minute = *at;
    }
    if (!latest_of_day || *at >= day_minute) {
      latest_of_day = &row;
      day_minute = *at;
    }
  }
  const PackTime* chosen = latest_before ? latest_before : latest_of_day;
  if (!chosen) {
    return std::nullopt;
  }
  return std::string_view(chosen->charm);
}

}  // namespace swaylet_core::rotation

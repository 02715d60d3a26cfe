/*
 * Decides when a daily greeting or a festival greeting is due, and loads, checks and saves the
 * settings behind that. Stored JSON becomes a Greetings through read; due and festival_due then
 * answer for a given minute and day, and mark_shown records the day under the time's own text.
 * Those marks are matched by exact text, so edited settings need normalised, which gives each time
 * one spelling, before with_stored_bookkeeping carries the marks over.
 */
#include "swaylet_core/greetings.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/regions.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::greetings {

namespace {

// Length of the half-open window in which a time stays due: 09:00 is minute 540, so it is due from
// 540 to 569 and no longer at 570.
constexpr std::uint32_t kWindowMinutes = 30;
constexpr std::uint32_t kFestivalThresholdWithoutTimes = 9 * 60;
constexpr std::size_t kMaxFirstNameChars = 24;

using detail::Done;

std::expected<GreetingTime, json::Error> read_time(const json::Value& value) {
  GreetingTime out;
  json::ObjectFields fields("struct GreetingTime", {"at", "on", "text"}, json::UnknownKeys::skip);
  auto read = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "at")
      return json::assign(out.at, json::read_string(v));
    if (key == "on")
      return json::assign(out.on, json::read_bool(v));
    return json::assign(out.text, json::read_string(v));  // "text"
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  if (auto required = fields.require({"at"}); !required) {
    return std::unexpected(std::move(required.error()));
  }
  return out;
}

std::string two_digit_time(std::uint32_t minute) {
  return fmt::format("{:02}:{:02}", minute / 60, minute % 60);
}

}  // namespace

std::vector<GreetingTime> default_times() {
  return {{"09:00", true, ""}, {"13:30", true, ""}, {"17:30", true, ""}};
}

// Turns a clock time into minutes after midnight, "13:30" into 13 * 60 + 30 = 810, so a result
// lies between 0 and 1439. Blanks around the whole are trimmed, but both parts must be two
// characters long, so "9:00" gives nothing.
std::optional<std::uint32_t> parse_at(std::string_view text) {
  const std::string_view t = text::trim(text);
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view hour_text = t.substr(0, colon);
  const std::string_view minute_text = t.substr(colon + 1);
  if (hour_text.size() != 2 || minute_text.size() != 2) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> hour = read_decimal(hour_text);
  const std::optional<std::uint64_t> minute = read_decimal(minute_text);
  if (!hour || !minute || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*hour * 60 + *minute);
}

// Returns the first time in list order that is on, inside its window and not yet marked for today,
// or null. The pointer leads into times, so it must not be kept across a change to that vector.
const GreetingTime* Greetings::due(std::uint32_t minute, std::int64_t today) const {
  if (!on) {
    return nullptr;
  }
  for (const GreetingTime& time : times) {
    const std::optional<std::uint32_t> at = parse_at(time.at);
    // An unreadable time is passed over, since read stores the string unchecked. The window does
    // not wrap past midnight: 23:45 is minute 1425, and the day ends at 1439.
    if (!at || !time.on || minute < *at || minute >= *at + kWindowMinutes) {
      continue;
    }
    const auto mark = shown.find(time.at);
    if (mark == shown.end() || mark->second != today) {
      return &time;
    }
  }
  return nullptr;
}

// Unlike due, this has no closing window: once the threshold is reached it stays true for later
// minutes of the day, until festival_shown equals today. mark_shown does not touch that field, so
// it has to be set separately.
bool Greetings::festival_due(std::uint32_t minute, std::int64_t today) const {
  if (!festivals || festival_shown == today) {
    return false;
  }
  std::optional<std::uint32_t> threshold;
  // Finds the earliest readable time that is on: with 13:30 and 17:30 on, the threshold is 810.
  // With greetings off, or no such time, it stays unset and minute 540 is used.
  if (on) {
    for (const GreetingTime& time : times) {
      const std::optional<std::uint32_t> at = time.on ? parse_at(time.at) : std::nullopt;
      if (at && (!threshold || *at < *threshold)) {
        threshold = at;
      }
    }
  }
  return minute >= threshold.value_or(kFestivalThresholdWithoutTimes);
}

void Greetings::mark_shown(std::string_view at, std::int64_t today) {
  shown.insert_or_assign(std::string(at), today);
}

std::expected<Greetings, json::Error> read(const json::Value& value) {
  Greetings out;
  json::ObjectFields fields("struct Greetings",
                            {"on", "times", "shown", "lastLine", "festivals", "festivalCountry",
                             "festivalDays", "festivalTag", "festivalShown"},
                            json::UnknownKeys::skip);
  auto read = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "on")
      return json::assign(out.on, json::read_bool(v));
    if (key == "times")
      return json::assign(out.times, detail::read_list<GreetingTime>(v, read_time));
    if (key == "shown") {
      return json::assign(out.shown, detail::read_map<std::int64_t>(v, json::read_i64));
    }
    if (key == "lastLine")
      return json::assign(out.last_line, json::read_u64(v));
    if (key == "festivals")
      return json::assign(out.festivals, json::read_bool(v));
    if (key == "festivalCountry")
      return json::assign(out.festival_country, json::read_string(v));
    if (key == "festivalDays")
      return json::assign(out.festival_days, json::read_u32(v));
    if (key == "festivalTag")
      return json::assign(out.festival_tag, json::read_bool(v));
    return json::assign(out.festival_shown, json::read_i64(v));  // "festivalShown"
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

// The key names must match those in read: unknown keys are skipped there, so a renamed one would
// load as its default without an error.
json::Value to_json(const Greetings& g) {
  json::Array times;
  for (const GreetingTime& time : g.times) {
    times.emplace_back(json::Object{
        {"at", {}, time.at},
        {"on", {}, time.on},
        {"text", {}, time.text},
    });
  }
  json::Object shown;
  for (const auto& [at, day] : g.shown) {
    json::Member& member = shown.emplace_back();
    member.key = at;
    member.value = json::Value(day);
  }
  return json::Object{
      {"on", {}, g.on},
      {"times", {}, std::move(times)},
      {"shown", {}, std::move(shown)},
      {"lastLine", {}, g.last_line},
      {"festivals", {}, g.festivals},
      {"festivalCountry", {}, g.festival_country},
      {"festivalDays", {}, g.festival_days},
      {"festivalTag", {}, g.festival_tag},
      {"festivalShown", {}, g.festival_shown},
  };
}

std::string_view code(SaveRefusal refusal) {
  switch (refusal) {
    case SaveRefusal::too_many:
      return "too_many";
    case SaveRefusal::bad_time:
      return "bad_time";
    case SaveRefusal::too_long:
      return "too_long";
    case SaveRefusal::bad_country:
      return "bad_country";
    case SaveRefusal::same_time:
      return "same_time";
  }
  return "bad_time";
}

std::expected<Greetings, SaveRefusal> normalised(Greetings settings) {
  if (settings.times.size() > kMaxTimes) {
    return std::unexpected(SaveRefusal::too_many);
  }
  std::vector<std::pair<std::uint32_t, GreetingTime>> timed;
  for (GreetingTime& time : settings.times) {
    const std::optional<std::uint32_t> minute = parse_at(time.at);
    if (!minute) {
      return std::unexpected(SaveRefusal::bad_time);
    }
    // Gives the time the one spelling under which shown keeps its marks. The greeting text is
    // trimmed before it is counted, so blanks at its ends do not use up the limit.
    time.at = two_digit_time(*minute);
    time.text = std::string(text::trim(time.text));
    if (text::count_chars(time.text) > kMaxTextChars) {
      return std::unexpected(SaveRefusal::too_long);
    }
    timed.emplace_back(*minute, std::move(time));
  }
  if (settings.festival_days != 3 && settings.festival_days != 7 && settings.festival_days != 14 &&
      settings.festival_days != 30) {
    settings.festival_days = 14;
  }
  settings.festival_country = std::string(text::trim(settings.festival_country));
  const std::string& country = settings.festival_country;
  if (!country.empty() && !regions::is_country_code(country)) {
    return std::unexpected(SaveRefusal::bad_country);
  }
  // Sorting puts equal minutes side by side, so comparing neighbours finds every duplicate. Times
  // that are switched off count too.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < timed.size(); ++i) {
    if (timed[i].first == timed[i - 1].first) {
      return std::unexpected(SaveRefusal::same_time);
    }
  }
  settings.times.clear();
  for (auto& [minute, time] : timed) {
    settings.times.push_back(std::move(time));
  }
  return settings;
}

// Takes the record of past showings from the stored copy, whatever the incoming settings hold. A
// mark survives only if its time is still listed with the same text, so moving 09:00 to 09:10
// drops the mark and the new time can be due that same day.
Greetings with_stored_bookkeeping(Greetings settings, const Greetings& stored) {
  settings.last_line = stored.last_line;
  settings.festival_shown = stored.festival_shown;
  settings.shown.clear();
  for (const auto& [at, day] : stored.shown) {
    const bool kept = std::any_of(settings.times.begin(), settings.times.end(),
                                  [&](const GreetingTime& t) { return t.at == at; });
    if (kept) {
      settings.shown.emplace(at, day);
    }
  }
  return settings;
}

std::string first_name(std::string_view full_name) {
  return std::string(text::first_chars(text::first_word(full_name), kMaxFirstNameChars));
}

}  // namespace swaylet_core::greetings

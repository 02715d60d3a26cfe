/*
 * Turns the buddy's stored state and its settings from JSON into structs and back. Reading runs
 * through read_record, which hands each value with its key to a lambda that stores it in the
 * matching field; the first error ends the walk and is passed up to the caller. read_settings and
 * read_buddy share read_setting, and the to_json overloads follow the same layout, writing the
 * settings and the rest of the buddy into one flat object. Reading judges JSON shape and type; it
 * does not judge whether a time, date or interval makes sense.
 */
#include "swaylet_core/buddy_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "record_read.hpp"
#include "swaylet_core/json_read.hpp"

namespace swaylet_core::buddy {

namespace {

using detail::Done;

// The position of a name is the numeric value of its ReminderDays enumerator: read_enum casts the
// index to the enum, and to_json uses the enum as an index here. Reordering either side alone
// would silently change the meaning of stored reminders.
constexpr std::array<std::string_view, 5> kDayNames = {"daily", "weekdays", "weekends", "choose",
                                                       "once"};
constexpr std::array<std::string_view, 2> kKindNames = {"task", "event"};

// Walks one record given as an object (members in document order, a field
// twice refused, unknown keys skipped) or, where `forms` allows, as an array
// of its values in field order.
Done read_record(const json::Value& value, Forms forms, std::string_view record,
                 std::initializer_list<std::string_view> keys,
                 std::initializer_list<std::string_view> required,
                 const json::ObjectFields::OnMember& on_member) {
  // In the array form a value's place decides its key, so the order of `keys` is part of the
  // format: a new key belongs at the end, or older arrays would be read into the wrong fields.
  if (forms == Forms::objects_and_arrays && value.is_array()) {
    const json::Array& items = value.as_array();
    // Trailing values may be left out as long as each required key still has a place. For a
    // reminder "text" sits at index 2, so three elements pass and two fail, since 2 >= 2. A
    // required key that is not in `keys` gets the index keys.size() and would make every array too
    // short, so `required` has to be a subset of `keys`.
    const auto too_short = [&] {
      return std::any_of(required.begin(), required.end(), [&](std::string_view key) {
        return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin()) >=
               items.size();
      });
    };
    if (items.size() > keys.size() || too_short()) {
      return std::unexpected(json::invalid_length(
          items.size(), fmt::format("{} with {} elements", record, keys.size()),
          json::error_position(value)));
    }
    // Values are delivered in key order and the walk stops at the first one refused, so fields
    // stored before the error stay changed in the caller's struct. The callers return the error
    // and drop that struct.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto r = on_member(*(keys.begin() + i), items[i]); !r) {
        return r;
      }
    }
    return {};
  }
  // Required keys are checked after the walk, once it is known which members the object held.
  json::ObjectFields fields(record, keys, json::UnknownKeys::skip);
  if (auto r = fields.read(value, on_member); !r) {
    return r;
  }
  return fields.require(required);
}

// Both values are required, so the array form has to hold exactly two elements, as in [true, 30]
// for on and every 30. Whether 30 is an allowed interval is not asked here; check_settings does
// that.
std::expected<Every, json::Error> read_every(const json::Value& value, Forms forms) {
  Every every;
  auto r = read_record(value, forms, "struct Every", {"on", "every"}, {"on", "every"},
                       [&](std::string_view key, const json::Value& v) -> Done {
                         if (key == "on")
                           return json::assign(every.on, json::read_bool(v));
                         // No comparison is needed for the last key, because read_record passes on
                         // nothing but listed keys. The other readers end the same way, so a key
                         // added to a list needs its own branch before the final return.
                         return json::assign(every.every, json::read_u32(v));
                       });
  if (!r)
    return std::unexpected(std::move(r.error()));
  return every;
}

// Enum must number its values from zero in the order of `names`, with one enumerator for each
// name; the cast itself checks nothing.
template <class Enum, std::size_t N>
std::expected<Enum, json::Error> read_enum(const json::Value& v,
                                           const std::array<std::string_view, N>& names) {
  auto index = json::read_variant(v, names);
  if (!index)
    return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

// Accepts whatever read_u8 does, including days above 6 and repeats. check_reminder later removes
// those and sorts the rest.
std::expected<std::vector<std::uint8_t>, json::Error> read_weekdays(const json::Value& v) {
  return detail::read_list<std::uint8_t>(v, json::read_u8);
}

std::expected<std::map<std::string, std::int64_t>, json::Error> read_minutes(const json::Value& v) {
  return detail::read_map<std::int64_t>(v, json::read_i64);
}

// Nothing is required, so an empty object gives a log with its default values. The log has no
// array form.
std::expected<BuddyLog, json::Error> read_log(const json::Value& value) {
  BuddyLog log;
  auto r = read_record(value, Forms::objects, "struct BuddyLog",
                       {"day", "water", "done", "streak", "streakDay"}, {},
                       [&](std::string_view key, const json::Value& v) -> Done {
                         if (key == "day")
                           return json::assign(log.day, json::read_i64(v));
                         if (key == "water")
                           return json::assign(log.water, json::read_u32(v));
                         if (key == "done")
                           return json::assign(log.done, json::read_u32(v));
                         if (key == "streak")
                           return json::assign(log.streak, json::read_u32(v));
                         return json::assign(log.streak_day, json::read_i64(v));
                       });
  if (!r)
    return std::unexpected(std::move(r.error()));
  return log;
}

// One member of the settings, in either record that holds them.
Done read_setting(BuddySettings& s, std::string_view key, const json::Value& v, Forms forms) {
  // `forms` is handed down to the nested records, so an array inside "water" or "own" is accepted
  // when the caller is read_settings and not when it is read_buddy.
  if (key == "on")
    return json::assign(s.on, json::read_bool(v));
  if (key == "charm")
    return json::assign(s.charm, json::read_optional<std::string>(v, json::read_string));
  if (key == "name")
    return json::assign(s.name, json::read_string(v));
  if (key == "size")
    return json::assign(s.size, json::read_string(v));
  if (key == "water")
    return json::assign(s.water, read_every(v, forms));
  if (key == "stretch")
    return json::assign(s.stretch, read_every(v, forms));
  if (key == "eyes")
    return json::assign(s.eyes, read_every(v, forms));
  if (key == "own") {
    return json::assign(s.own, detail::read_list<OwnReminder>(v, [forms](const json::Value& r) {
                          return read_own_reminder(r, forms);
                        }));
  }
  if (key == "health") {
    return json::assign(s.health, detail::read_map<Every>(v, [forms](const json::Value& e) {
                          return read_every(e, forms);
                        }));
  }
  if (key == "start")
    return json::assign(s.start, json::read_string(v));
  if (key == "end")
    return json::assign(s.end, json::read_string(v));
  // This is reached by any key not matched above, including one that read_buddy lists but forgets
  // to handle itself. Such a key would be read as a bool and overwrite weekdays_only, so keys have
  // to be matched before they get this far.
  return json::assign(s.weekdays_only, json::read_bool(v));  // "weekdaysOnly"
}

json::Member member(std::string_view key, json::Value value) {
  return json::Member{std::string(key), {}, std::move(value)};
}

// A std::map iterates in key order, so equal maps give members in the same order each time. An
// empty map gives an empty object, not null.
json::Value minutes_object(const std::map<std::string, std::int64_t>& map) {
  json::Object out;
  for (const auto& [key, value] : map) {
    out.push_back(member(key, value));
  }
  return out;
}

}  // namespace

// Only "at" and "text" are required; whatever else is absent keeps the default of OwnReminder. The
// strings are taken as they stand, so a reminder from here has to pass check_reminder before its
// times or date can be relied on.
std::expected<OwnReminder, json::Error> read_own_reminder(const json::Value& value, Forms forms) {
  OwnReminder r;
  auto walked = read_record(
      value, forms, "struct OwnReminder",
      {"on", "at", "text", "days", "weekdays", "date", "early", "repeat", "until", "kind"},
      {"at", "text"}, [&](std::string_view key, const json::Value& v) -> Done {
        if (key == "on")
          return json::assign(r.on, json::read_bool(v));
        if (key == "at")
          return json::assign(r.at, json::read_string(v));
        if (key == "text")
          return json::assign(r.text, json::read_string(v));
        if (key == "days")
          return json::assign(r.days, read_enum<ReminderDays>(v, kDayNames));
        if (key == "weekdays")
          return json::assign(r.weekdays, read_weekdays(v));
        if (key == "date")
          return json::assign(r.date, json::read_string(v));
        if (key == "early")
          return json::assign(r.early, json::read_u32(v));
        if (key == "repeat")
          return json::assign(r.repeat, json::read_u32(v));
        if (key == "until")
          return json::assign(r.until, json::read_string(v));
        return json::assign(r.kind, read_enum<ReminderKind>(v, kKindNames));
      });
  if (!walked)
    return std::unexpected(std::move(walked.error()));
  return r;
}

// An array fills the settings from the front: [true, null, "Bo"] sets on, charm and name and
// leaves the other nine at their defaults. An empty array or object gives default settings, as
// nothing is required.
std::expected<BuddySettings, json::Error> read_settings(const json::Value& value) {
  BuddySettings s;
  auto walked = read_record(value, Forms::objects_and_arrays, "struct BuddySettings",
                            {"on", "charm", "name", "size", "water", "stretch", "eyes", "own",
                             "health", "start", "end", "weekdaysOnly"},
                            {}, [&](std::string_view key, const json::Value& v) {
                              return read_setting(s, key, v, Forms::objects_and_arrays);
                            });
  if (!walked)
    return std::unexpected(std::move(walked.error()));
  return s;
}

// The settings lie flat beside the buddy's own members, not in an object of their own. The lambda
// takes the buddy's own keys first and sends the rest to read_setting, so the two sets of names
// must stay distinct. Only the object form is accepted, at this level and in the nested records.
std::expected<Buddy, json::Error> read_buddy(const json::Value& value) {
  Buddy b;
  auto walked = read_record(
      value, Forms::objects, "struct Buddy",
      {"on", "charm", "name", "size", "water", "stretch", "eyes", "own", "health", "start", "end",
       "weekdaysOnly", "last", "snoozed", "pausedUntil", "pauseEnds", "unanswered", "welcomed",
       "log"},
      {}, [&](std::string_view key, const json::Value& v) -> Done {
        if (key == "last")
          return json::assign(b.last, read_minutes(v));
        if (key == "snoozed")
          return json::assign(b.snoozed, read_minutes(v));
        if (key == "pausedUntil")
          return json::assign(b.paused_until, json::read_i64(v));
        if (key == "pauseEnds")
          return json::assign(b.pause_ends, json::read_optional<std::int64_t>(v, json::read_i64));
        if (key == "unanswered")
          return json::assign(b.unanswered, read_minutes(v));
        if (key == "welcomed")
          return json::assign(b.welcomed, json::read_bool(v));
        if (key == "log")
          return json::assign(b.log, read_log(v));
        return read_setting(b.settings, key, v, Forms::objects);
      });
  if (!walked)
    return std::unexpected(std::move(walked.error()));
  return b;
}

json::Value to_json(const Every& every) {
  return json::Object{member("on", every.on), member("every", every.every)};
}

json::Value to_json(const BuddyLog& log) {
  return json::Object{member("day", log.day), member("water", log.water), member("done", log.done),
                      member("streak", log.streak), member("streakDay", log.streak_day)};
}

// The first four members are written in every case, the others only when they hold something: an
// empty text or list, a zero, or a kind other than event is left out. A reader then falls back to
// the struct's default for that member. `days` has to be a valid enumerator, because it indexes
// kDayNames unchecked.
json::Value to_json(const OwnReminder& r) {
  json::Object out = {member("on", r.on), member("at", r.at), member("text", r.text),
                      member("days", kDayNames[static_cast<std::size_t>(r.days)])};
  if (!r.weekdays.empty()) {
    json::Array days;
    for (const std::uint8_t day : r.weekdays) {
      days.emplace_back(unsigned{day});
    }
    out.push_back(member("weekdays", std::move(days)));
  }
  if (!r.date.empty())
    out.push_back(member("date", r.date));
  if (r.early != 0)
    out.push_back(member("early", r.early));
  if (r.repeat != 0)
    out.push_back(member("repeat", r.repeat));
  if (!r.until.empty())
    out.push_back(member("until", r.until));
  if (r.kind == ReminderKind::event)
    out.push_back(member("kind", "event"));
  return out;
}

// "charm" is present even when no charm is chosen, while an empty "health" is left out altogether.
// When "health" is written it stands between "own" and "start", the place it has in the key lists
// of the readers.
json::Value to_json(const BuddySettings& s) {
  json::Array own;
  for (const OwnReminder& r : s.own) {
    own.push_back(to_json(r));
  }
  json::Object out = {member("on", s.on),
                      member("charm", json::Value::optional(s.charm)),
                      member("name", s.name),
                      member("size", s.size),
                      member("water", to_json(s.water)),
                      member("stretch", to_json(s.stretch)),
                      member("eyes", to_json(s.eyes)),
                      member("own", std::move(own))};
  if (!s.health.empty()) {
    json::Object health;
    for (const auto& [id, every] : s.health) {
      health.push_back(member(id, to_json(every)));
    }
    out.push_back(member("health", std::move(health)));
  }
  out.push_back(member("start", s.start));
  out.push_back(member("end", s.end));
  out.push_back(member("weekdaysOnly", s.weekdays_only));
  return out;
}

json::Value to_json(const Buddy& b) {
  json::Value out = to_json(b.settings);
  // The settings overload builds an object, which as_object relies on. The reference points into
  // `out`, so the members pushed below extend the value that is returned, giving the flat layout
  // read_buddy expects.
  json::Object& members = out.as_object();
  members.push_back(member("last", minutes_object(b.last)));
  members.push_back(member("snoozed", minutes_object(b.snoozed)));
  members.push_back(member("pausedUntil", b.paused_until));
  // Written only while a pause of a set length runs: a reader that knows
  // only "pausedUntil" skips it and ends the pause at that local minute.
  if (b.pause_ends)
    members.push_back(member("pauseEnds", *b.pause_ends));
  if (!b.unanswered.empty())
    members.push_back(member("unanswered", minutes_object(b.unanswered)));
  members.push_back(member("welcomed", b.welcomed));
  members.push_back(member("log", to_json(b.log)));
  return out;
}

}  // namespace swaylet_core::buddy

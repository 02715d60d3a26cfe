#pragma once

// What the desk buddy remembers and decides: its settings and the user's own
// reminders, the bookkeeping of its visits, and the rules that say which
// reminder is due now and what a visit or an answer changes.
//
// Like the rest of the core nothing here reads the clock: every rule takes
// "now" as a local minute (see the time base below) from its caller, who
// holds the application's state lock while a rule changes a `Buddy` and saves
// the state file after releasing it.
//
// Neighbours: buddy_file.hpp reads and writes these records as JSON (the
// state file's "buddy" object and command arguments), buddy_habits.hpp keeps
// the catalogue's habits, buddy_settings.hpp checks settings the user saves.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "swaylet_core/json.hpp"

namespace swaylet_core::buddy {

// ---- time base -----------------------------------------------------------------
//
// local minute: minutes since 1970-01-01 00:00 local time;
// day number:   the local day of a local minute (days since 1970-01-01);
// minute of the day: 0 to 1439;
// weekday number: Monday 0 … Sunday 6 (1970-01-01 was a Thursday, 3).
// Days and minutes are local_time's: a clock before 1970 counts as 1970's
// first minute.
// Dates ("YYYY-MM-DD") become day numbers through festivals::day_of, times
// of day ("HH:MM") minutes of the day through greetings::parse_at.

std::int64_t local_minute(std::int64_t unix_seconds, std::int64_t utc_offset);
std::int64_t day_number(std::int64_t local_minute);
std::int64_t minute_of_day(std::int64_t local_minute);
int weekday_number(std::int64_t day);

inline constexpr std::int64_t kMinutesPerDay = 1440;

// A minute of the day written with two-digit hours and minutes ("07:05").
std::string hhmm(std::uint32_t minutes);

// ---- records -------------------------------------------------------------------

// One habit's setting: whether it reminds, and every how many minutes.
struct Every {
  bool on = false;
  std::uint32_t every = 0;

  friend bool operator==(const Every&, const Every&) = default;
};

enum class ReminderDays { daily, weekdays, weekends, choose, once };
enum class ReminderKind { task, event };

// One reminder the user wrote; its place in `BuddySettings::own` names it in
// the bookkeeping ("own" and the index). Texts are kept as read: the rules
// tolerate a time or date that does not read (such a reminder never calls).
struct OwnReminder {
  bool on = true;
  std::string at{};    // "HH:MM", the time it is for
  std::string text{};  // what the buddy says
  ReminderDays days = ReminderDays::daily;
  std::vector<std::uint8_t> weekdays{};  // the days of `choose`
  std::string date{};                    // the day of `once`, "YYYY-MM-DD"
  std::uint32_t early = 0;               // the alarm comes this many minutes before
  std::uint32_t repeat = 0;              // 0: once a day; else every `repeat` minutes…
  std::string until{};                   // …up to this time
  ReminderKind kind = ReminderKind::task;

  // The minutes of the day at which the buddy calls, in order: `at`, its
  // repeats up to `until` (within the day), each moved `early` minutes
  // earlier but not before 00:00. Empty when `at` does not read.
  std::vector<std::int64_t> times() const;
  // Whether the reminder calls on that day (its `days`, weekdays and date).
  bool calls_on(std::int64_t day) const;
  // The minute of the day an alarm at `alarm` is about: alarm + early, at
  // most 23:59.
  std::int64_t event_time(std::int64_t alarm) const;

  // One reminder from a command argument: an object, or an array of the
  // values in field order (at least on, at and text). "at" and "text" are
  // required; the reader's message on failure.
  static std::expected<OwnReminder, json::Error> from_value(const json::Value& value);

  // Two reminders are equal when every field is: edits of the list carry
  // each reminder's bookkeeping by this equality.
  friend bool operator==(const OwnReminder&, const OwnReminder&) = default;
};

// What the buddy page edits and saves. A default-constructed record holds the
// defaults of a first start.
struct BuddySettings {
  bool on = false;
  std::optional<std::string> charm{};  // the chosen buddy character's charm id
  std::string name{};                  // empty: the default name
  std::string size = "medium";         // "small", "medium" or "large"
  Every water{true, 60};
  Every stretch{false, 45};  // the break habit, key "break"
  Every eyes{false, 20};
  std::vector<OwnReminder> own{};
  std::map<std::string, Every> health{};  // catalogue habit id → setting
  std::string start = "09:00";            // working hours, for the habits
  std::string end = "18:00";
  bool weekdays_only = true;  // the habits only remind Monday to Friday

  friend bool operator==(const BuddySettings&, const BuddySettings&) = default;
};

// The counts of one day and the streak of days with a Done.
struct BuddyLog {
  std::int64_t day = 0;
  std::uint32_t water = 0;  // water habits answered Done on `day`
  std::uint32_t done = 0;   // Done answers on `day`
  std::uint32_t streak = 0;
  std::int64_t streak_day = 0;  // the last day with a Done

  friend bool operator==(const BuddyLog&, const BuddyLog&) = default;
};

// What one visit is about.
struct Reminder {
  enum class Kind { water, break_, eyes, own, health };
  Kind kind = Kind::water;
  std::size_t index = 0;  // own: the index into `own`
  std::string id{};       // health: the catalogue habit id

  static Reminder water() { return {Kind::water, 0, {}}; }
  static Reminder break_() { return {Kind::break_, 0, {}}; }
  static Reminder eyes() { return {Kind::eyes, 0, {}}; }
  static Reminder own(std::size_t index) { return {Kind::own, index, {}}; }
  static Reminder health(std::string id) { return {Kind::health, 0, std::move(id)}; }

  // "water", "break", "eyes", "own" + index ("own0", "own12") or
  // "health-" + id: the key of the bookkeeping maps.
  std::string key() const;

  friend bool operator==(const Reminder&, const Reminder&) = default;
};

// An own reminder still to come, or the next one: its index in `own` and a
// time (a minute of the day in coming_today, a local minute in next).
struct OwnAt {
  std::size_t index = 0;
  std::int64_t at = 0;

  friend bool operator==(const OwnAt&, const OwnAt&) = default;
};

// Everything the buddy keeps in the state file: the settings and the
// bookkeeping that the rules below read and change. Map keys are reminder
// keys (Reminder::key), ordered by byte value.
struct Buddy {
  BuddySettings settings;
  std::map<std::string, std::int64_t> last;     // when the buddy last came (local minute)
  std::map<std::string, std::int64_t> snoozed;  // snoozed until (local minute)
  std::int64_t paused_until = 0;                // no reminder before this local minute
  // A pause of a set length ends at this Unix second, however the local
  // clock is set meanwhile; none for a pause to the end of the day.
  std::optional<std::int64_t> pause_ends;
  std::map<std::string, std::int64_t> unanswered;  // own reminder → day of the unanswered visit
  bool welcomed = false;                           // kept as read; nothing uses it
  BuddyLog log;

  // ---- questions (change nothing) ----

  // The reminder due at `now`, or none. `start` is the local minute the
  // application started at. Own reminders first, in list order (in an alarm
  // window of today, or in the half hour after a snooze ends, on any day);
  // then the habits inside the working hours, the latest one winning (ties:
  // water, break, eyes, then catalogue habits by id). Nothing while off or
  // paused.
  std::optional<Reminder> due(std::int64_t now, std::int64_t start) const;
  // The first own reminder that was missed (never asked within its first
  // window today, or yesterday when that window ran past midnight, or left
  // unanswered), or none. Nothing in the first two minutes after `start`,
  // while off or paused.
  std::optional<std::size_t> missed(std::int64_t now, std::int64_t start) const;
  // Whether a pause holds the reminders back: a pause of a set length until
  // its Unix second `pause_ends`, one to the end of the day until
  // `paused_until`.
  bool paused(std::int64_t now, std::int64_t unix_now) const;
  // Own reminders whose alarms are still to come today, earliest event time
  // first, at most `limit`; `at` is the event's minute of the day. Empty
  // while off; a pause does not hide them.
  std::vector<OwnAt> coming_today(std::int64_t now, std::size_t limit) const;
  // The next own alarm today or tomorrow after `now` (and after the
  // reminder's last visit); `at` is the local minute of its event.
  std::optional<OwnAt> next(std::int64_t now) const;

  // ---- changes ----

  // Removes once-reminders dated before yesterday; true when any went.
  bool tidy(std::int64_t now);
  // A visit for the reminder starts now.
  void asked(const Reminder& reminder, std::int64_t now);
  // Later: snoozed for 15 minutes; later_by: for `minutes` (at least 1).
  void later(const Reminder& reminder, std::int64_t now);
  void later_by(const Reminder& reminder, std::int64_t now, std::int64_t minutes);
  // A Done answer: today's counts and the streak.
  void done(const Reminder& reminder, std::int64_t now);
  // A visit for an own reminder got no answer (other reminders: nothing).
  void no_answer(const Reminder& reminder, std::int64_t now);
  // Ends a once-reminder after its last alarm (or at once with `force`);
  // true when it was removed.
  bool finished(std::size_t index, std::int64_t now, bool force);
  // Removes one own reminder; the ones after it keep their bookkeeping.
  void remove_own(std::size_t index, std::int64_t now);
  // Installs a new own list: each new reminder equal to an old one (first to
  // first) keeps its bookkeeping under its new index; a new or changed one
  // counts as visited now.
  void replace_own(std::vector<OwnReminder> list, std::int64_t now);
  // Drops bookkeeping whose key names no reminder of the settings.
  void settle();
  // Pauses the reminders for an hour of real time, or to the next local
  // midnight; a pause replaces the one before. resume() ends it.
  void pause(std::int64_t now, std::int64_t unix_now, bool rest_of_today);
  void resume();
  // Keeps `paused_until`, which the rules above read, in step with a pause of
  // a set length when the clock is set back or forward while it runs, and
  // ends it when its time is up. True when it changed anything.
  bool keep_pause(std::int64_t now, std::int64_t unix_now);

  friend bool operator==(const Buddy&, const Buddy&) = default;
};

}  // namespace swaylet_core::buddy

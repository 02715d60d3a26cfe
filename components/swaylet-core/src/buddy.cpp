/*
 * Decides from settings and bookkeeping which reminder is due, which was missed and what comes
 * next. Times are local minutes counted through from day 0, so they compare across midnight. The
 * questions only read the record; a caller reports each visit with asked and then its outcome with
 * later, done or no_answer, which later questions depend on. Own reminders are known by list
 * position ("own0", "own1"), so changes to the list go through replace_own, which moves their
 * records along.
 */
#include "swaylet_core/buddy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "swaylet_core/buddy_file.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/greetings.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/numeric.hpp"

namespace swaylet_core::buddy {

namespace {

// Lies below any real minute, so a reminder without a visit compares as seen before everything and
// needs no case of its own.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

// Minutes stored in the state file can be anything; sums with them must not
// overflow.
constexpr auto plus = saturating_add<std::int64_t>;
constexpr auto minus = saturating_sub<std::int64_t>;

// Widened to a signed type so that callers can subtract from the minute without wrapping around.
std::optional<std::int64_t> time_of(std::string_view text) {
  if (const auto minute = greetings::parse_at(text)) {
    return static_cast<std::int64_t>(*minute);
  }
  return std::nullopt;
}

template <class Map>
std::optional<std::int64_t> find(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
}

std::string own_key(std::size_t index) {
  return Reminder::own(index).key();
}

// "own" followed by decimal digits: the keys that follow the own list's
// indices.
bool is_own_key(std::string_view key) {
  if (!key.starts_with("own") || key.size() == 3) {
    return false;
  }
  return std::all_of(key.begin() + 3, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The minutes from an alarm during which it is due.
std::int64_t alarm_window(const OwnReminder& reminder) {
  // Short repeats end the window where the next alarm begins: every 10 minutes, the 09:00 window
  // closes at 09:10. No repeat, or one of 30 and more, gives the full 30 minutes.
  return reminder.repeat >= 1 && reminder.repeat <= 29 ? reminder.repeat : 30;
}

// The habits in the order a tie between them goes.
std::vector<std::pair<Reminder, Every>> habits(const BuddySettings& settings) {
  std::vector<std::pair<Reminder, Every>> out = {{Reminder::water(), settings.water},
                                                 {Reminder::break_(), settings.stretch},
                                                 {Reminder::eyes(), settings.eyes}};
  for (const auto& [id, every] : settings.health) {
    out.emplace_back(Reminder::health(id), every);
  }
  return out;
}

bool in_working_hours(const BuddySettings& settings, std::int64_t today, std::int64_t minute) {
  const auto start = time_of(settings.start);
  const auto end = time_of(settings.end);
  // Hours that do not parse count as closed. due() relies on this when it dereferences the parsed
  // start after this check.
  if (!start || !end) {
    return false;
  }
  if (settings.weekdays_only && weekday_number(today) > 4) {
    return false;
  }
  // The start minute is inside and the end minute outside. An end at or before the start leaves no
  // working minute, so hours cannot span midnight.
  return *start <= minute && minute < *end;
}

}  // namespace

// ---- time base ----------------------------------------------------------------------

std::int64_t local_minute(std::int64_t unix_seconds, std::int64_t utc_offset) {
  // Day 2 at 01:30 becomes 2 × 1440 + 90 = 2970.
  return local_time::local_day(unix_seconds, utc_offset) * kMinutesPerDay +
         local_time::minute_of_day(unix_seconds, utc_offset);
}

// A local minute already holds the offset: as seconds it is read at offset 0.
std::int64_t day_number(std::int64_t minute) {
  return local_time::local_day(minute * 60, 0);
}

std::int64_t minute_of_day(std::int64_t minute) {
  return local_time::minute_of_day(minute * 60, 0);
}

int weekday_number(std::int64_t day) {
  // Monday is 0, and day 0 was a Thursday, hence the 3. The remainder is taken before adding so
  // that extreme days cannot overflow. Days before 0 give a negative rest: day -4 gives -1, which
  // becomes 6, a Sunday.
  const std::int64_t rest = (day % 7 + 3) % 7;
  return static_cast<int>(rest < 0 ? rest + 7 : rest);
}

// 450 gives "07:30". The hour is not wrapped, so 1440 would print "24:00"; callers pass a minute
// of the day.
std::string hhmm(std::uint32_t minutes) {
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

// ---- own reminders ----------------------------------------------------------------

std::vector<std::int64_t> OwnReminder::times() const {
  const auto first = time_of(at);
  if (!first) {
    return {};
  }
  std::vector<std::int64_t> out = {*first};
  // From 09:00 until 10:00 every 25 minutes gives 09:00, 09:25 and 09:50. A repeat of 0 must stay
  // out of the loop, which would never advance; an `until` that does not parse leaves the first
  // time alone.
  if (repeat != 0) {
    if (const auto last = time_of(until)) {
      for (std::int64_t t = *first + repeat; t <= *last && t < kMinutesPerDay; t += repeat) {
        out.push_back(t);
      }
    }
  }
  // The lead comes off last, so `until` bounds the events and not the alarms. An alarm that would
  // fall on the day before is held at midnight: 00:05 with a lead of 10 becomes 0.
  for (std::int64_t& t : out) {
    t = std::max<std::int64_t>(t - early, 0);
  }
  return out;
}

bool OwnReminder::calls_on(std::int64_t day) const {
  switch (days) {
    case ReminderDays::daily:
      return true;
    case ReminderDays::weekdays:
      return weekday_number(day) <= 4;
    case ReminderDays::weekends:
      return weekday_number(day) >= 5;
    case ReminderDays::choose:
      return std::find(weekdays.begin(), weekdays.end(), weekday_number(day)) != weekdays.end();
    case ReminderDays::once:
      // A date that does not parse equals no day, so such a reminder never calls.
      return festivals::day_of(date) == day;
  }
  return false;
}

std::int64_t OwnReminder::event_time(std::int64_t alarm) const {
  // Adds back the lead that times() took off and stops at 23:59, which keeps the event within the
  // alarm's day.
  return std::min<std::int64_t>(alarm + early, kMinutesPerDay - 1);
}

std::expected<OwnReminder, json::Error> OwnReminder::from_value(const json::Value& value) {
  return read_own_reminder(value, Forms::objects_and_arrays);
}

// These strings are the keys of the bookkeeping maps. is_own_key and settle recognise them by
// their spelling, so a change here must be made there too.
std::string Reminder::key() const {
  switch (kind) {
    case Kind::water:
      return "water";
    case Kind::break_:
      return "break";
    case Kind::eyes:
      return "eyes";
    case Kind::own:
      return fmt::format("own{}", index);
    case Kind::health:
      return "health-" + id;
  }
  return {};
}

// ---- questions ----------------------------------------------------------------------

std::optional<Reminder> Buddy::due(std::int64_t now, std::int64_t start) const {
  // Looks at the local minute alone and not at pause_ends, so an hour's pause holds across a clock
  // change only if keep_pause has adjusted paused_until.
  if (!settings.on || now < paused_until) {
    return std::nullopt;
  }
  const std::int64_t today = day_number(now);
  const std::int64_t minute = minute_of_day(now);
  const std::int64_t midnight = today * kMinutesPerDay;

  // Own reminders go before habits and are not bound to working hours; the first one due in list
  // order wins.
  for (std::size_t i = 0; i < settings.own.size(); ++i) {
    const OwnReminder& reminder = settings.own[i];
    if (!reminder.on) {
      continue;
    }
    const std::string key = own_key(i);
    const auto seen = find(last, key);
    if (reminder.calls_on(today)) {
      for (const std::int64_t t : reminder.times()) {
        // A visit at or after an alarm settles that alarm: with 09:00 seen at 09:05, nothing is
        // due at 09:10, while a visit at 08:50 leaves it due.
        if (t <= minute && minute < t + alarm_window(reminder) &&
            seen.value_or(kNever) < midnight + t) {
          return Reminder::own(i);
        }
      }
    }
    // A visit answered Later: due again for 30 minutes once the snooze ends,
    // on whatever day that is (a Later at 23:50 comes back after midnight,
    // also for a once-reminder whose day is over by then).
    if (const auto until = find(snoozed, key)) {
      // Without a visit in `last` there is nothing to postpone, and a visit after the snooze's end
      // has already used it up. A snooze until minute 600 is due from 600 to 629.
      if (seen && *seen <= *until && *until <= now && now < plus(*until, 30)) {
        return Reminder::own(i);
      }
    }
  }

  if (!in_working_hours(settings, today, minute)) {
    return std::nullopt;
  }
  const std::int64_t hours_start = midnight + *time_of(settings.start);
  std::optional<Reminder> kept;
  std::int64_t kept_lateness = 0;
  for (auto& [reminder, every] : habits(settings)) {
    if (!every.on) {
      continue;
    }
    const std::string key = reminder.key();
    const auto until = find(snoozed, key);
    if (until && now < *until) {
      continue;
    }
    const std::int64_t seen = find(last, key).value_or(kNever);
    // The interval runs from the latest of the last visit, the opening of the hours and `start`,
    // so a night's gap does not make every habit due at once. Opening at 09:00 with an interval of
    // 60 and a last visit yesterday, the next is at 10:00.
    const std::int64_t next = plus(std::max({seen, hours_start, start}), every.every);
    // A snooze that has ended makes the habit due before its interval is over, unless a visit came
    // after it.
    const bool is_due = now >= next || (until && *until > seen);
    const std::int64_t lateness = minus(now, next);
    // The latest habit wins, and the strict comparison leaves a tie with the earlier one in the
    // list. Lateness is negative when only a snooze made the habit due, so the first candidate is
    // taken whatever its value.
    if (is_due && (!kept || lateness > kept_lateness)) {
      kept = std::move(reminder);
      kept_lateness = lateness;
    }
  }
  return kept;
}

std::optional<std::size_t> Buddy::missed(std::int64_t now, std::int64_t start) const {
  if (now < plus(start, 2) || !settings.on || now < paused_until) {
    return std::nullopt;
  }
  const std::int64_t today = day_number(now);
  for (std::size_t i = 0; i < settings.own.size(); ++i) {
    const OwnReminder& reminder = settings.own[i];
    if (!reminder.on) {
      continue;
    }
    const std::string key = own_key(i);
    // Not missed yet while snoozed, nor during the 30 minutes in which due() can bring it back.
    if (const auto until = find(snoozed, key); until && now < plus(*until, 30)) {
      continue;
    }
    // A visit without an answer decides alone: missed for the rest of that day, or on any day for
    // a once-reminder. In other cases the alarm test below is skipped.
    if (const auto day = find(unanswered, key)) {
      if (*day == today || reminder.days == ReminderDays::once) {
        return i;
      }
      continue;
    }
    const std::vector<std::int64_t> times = reminder.times();
    // A repeating reminder can be missed only through an unanswered visit, handled above.
    if (reminder.repeat != 0 || times.empty()) {
      continue;
    }
    const std::int64_t seen = find(last, key).value_or(kNever);
    // The first alarm's window on a day, missed once it is over. A window
    // that begins at 23:30 or later is over only after midnight: yesterday's
    // counts too, until the reminder calls again today.
    const std::int64_t today_alarm = today * kMinutesPerDay + times.front();
    // An alarm at 23:40 is minute 1420, and 1420 + 30 = 1450 passes 1440, so it can be found
    // missed only from 00:10 on the next day.
    const bool late_window = times.front() + 30 >= kMinutesPerDay;
    for (const std::int64_t day : {today, today - 1}) {
      const std::int64_t alarm = day * kMinutesPerDay + times.front();
      const bool counts =
          day == today || (late_window && (now < today_alarm || !reminder.calls_on(today)));
      if (counts && reminder.calls_on(day) && now >= alarm + 30 && seen < alarm) {
        return i;
      }
    }
  }
  return std::nullopt;
}

// `at` is a minute of the day here, whereas next() returns a full local minute.
std::vector<OwnAt> Buddy::coming_today(std::int64_t now, std::size_t limit) const {
  std::vector<OwnAt> out;
  if (!settings.on) {
    return out;
  }
  const std::int64_t today = day_number(now);
  const std::int64_t minute = minute_of_day(now);
  for (std::size_t i = 0; i < settings.own.size(); ++i) {
    const OwnReminder& reminder = settings.own[i];
    if (!reminder.on || !reminder.calls_on(today)) {
      continue;
    }
    const std::int64_t seen = find(last, own_key(i)).value_or(kNever);
    for (const std::int64_t t : reminder.times()) {
      const std::int64_t event = reminder.event_time(t);
      // The event decides whether an entry is still to come, the alarm whether it has been seen. A
      // 09:00 event with a lead of 10 stays listed until 09:00, unless it was visited at 08:50 or
      // later.
      if (event >= minute && seen < today * kMinutesPerDay + t) {
        out.push_back({i, event});
      }
    }
  }
  // Sorted before the cut so that the earliest remain; equal minutes keep list order.
  std::stable_sort(out.begin(), out.end(),
                   [](const OwnAt& a, const OwnAt& b) { return a.at < b.at; });
  if (out.size() > limit) {
    out.resize(limit);
  }
  return out;
}

std::optional<OwnAt> Buddy::next(std::int64_t now) const {
  if (!settings.on) {
    return std::nullopt;
  }
  const std::int64_t today = day_number(now);
  std::optional<OwnAt> best;
  std::int64_t best_alarm = 0;
  for (std::size_t i = 0; i < settings.own.size(); ++i) {
    const OwnReminder& reminder = settings.own[i];
    if (!reminder.on) {
      continue;
    }
    // The last visit can lie ahead of `now` when the clock was set back; alarms up to that visit
    // are then passed over.
    const std::int64_t threshold = std::max(now, find(last, own_key(i)).value_or(now));
    const std::vector<std::int64_t> times = reminder.times();
    // Looks no further than tomorrow: on a Friday evening a weekday reminder gives nothing.
    for (const std::int64_t day : {today, today + 1}) {
      if (!reminder.calls_on(day)) {
        continue;
      }
      for (const std::int64_t t : times) {
        const std::int64_t alarm = day * kMinutesPerDay + t;
        // Alarms are compared, but the event is returned. Different leads can put the two in a
        // different order, so the best alarm is kept separately.
        if (alarm > threshold && (!best || alarm < best_alarm)) {
          best = OwnAt{i, day * kMinutesPerDay + reminder.event_time(t)};
          best_alarm = alarm;
        }
      }
    }
  }
  return best;
}

// ---- changes --------------------------------------------------------------------------

bool Buddy::tidy(std::int64_t now) {
  const std::int64_t today = day_number(now);
  std::vector<OwnReminder> rest;
  for (const OwnReminder& reminder : settings.own) {
    const auto day =
        reminder.days == ReminderDays::once ? festivals::day_of(reminder.date) : std::nullopt;
    // Yesterday's once-reminders stay, because a snooze or a late window can still make them due
    // or missed after midnight. A date that does not parse also keeps the reminder.
    if (!day || *day >= today - 1) {
      rest.push_back(reminder);
    }
  }
  if (rest.size() == settings.own.size()) {
    return false;
  }
  replace_own(std::move(rest), now);
  return true;
}

// Must come before later or no_answer for the same visit, as it erases what those two record. The
// time in `last` is also what lets a snooze come due for an own reminder.
void Buddy::asked(const Reminder& reminder, std::int64_t now) {
  const std::string key = reminder.key();
  last[key] = now;
  snoozed.erase(key);
  unanswered.erase(key);
}

void Buddy::later(const Reminder& reminder, std::int64_t now) {
  later_by(reminder, now, 15);
}

void Buddy::later_by(const Reminder& reminder, std::int64_t now, std::int64_t minutes) {
  // At least one minute, so that a zero or negative wait still ends after `now`.
  snoozed[reminder.key()] = plus(now, std::max<std::int64_t>(minutes, 1));
}

void Buddy::done(const Reminder& reminder, std::int64_t now) {
  const std::int64_t today = day_number(now);
  // The counts belong to one day: the first answer of another day starts them again, while the
  // streak is carried on separately below.
  if (log.day == today) {
    ++log.done;
  } else {
    log.day = today;
    log.water = 0;
    log.done = 1;
  }
  if (reminder.kind == Reminder::Kind::water) {
    ++log.water;
  }
  if (log.streak_day != today) {
    // Grows once a day: a streak of 4 that reached yesterday becomes 5, a further answer today
    // leaves it at 5, and after a gap it restarts at 1.
    log.streak = log.streak_day == today - 1 ? log.streak + 1 : 1;
    log.streak_day = today;
  }
}

void Buddy::no_answer(const Reminder& reminder, std::int64_t now) {
  // Habits are not recorded, since missed() looks through own reminders only.
  if (reminder.kind == Reminder::Kind::own) {
    unanswered[reminder.key()] = day_number(now);
  }
}

bool Buddy::finished(std::size_t index, std::int64_t now, bool force) {
  if (index >= settings.own.size() || settings.own[index].days != ReminderDays::once) {
    return false;
  }
  const OwnReminder& reminder = settings.own[index];
  const auto day = festivals::day_of(reminder.date);
  const std::vector<std::int64_t> times = reminder.times();
  const std::int64_t last_alarm = times.empty() ? 0 : times.back();
  // With alarms at 09:00 and 10:00 today, an answer at 09:05 keeps the reminder for the second
  // alarm and one at 10:02 removes it. A date or time that does not parse removes it too.
  if (!force && day && *day >= day_number(now) && minute_of_day(now) < last_alarm) {
    return false;
  }
  remove_own(index, now);
  return true;
}

void Buddy::remove_own(std::size_t index, std::int64_t now) {
  if (index >= settings.own.size()) {
    return;
  }
  // Works on a copy because replace_own needs settings.own to be the old list still, to compare
  // with.
  std::vector<OwnReminder> rest = settings.own;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(index));
  replace_own(std::move(rest), now);
}

void Buddy::replace_own(std::vector<OwnReminder> list, std::int64_t now) {
  const std::vector<OwnReminder>& old = settings.own;
  std::vector<std::optional<std::size_t>> pair(list.size());
  std::vector<bool> taken(old.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = 0; j < old.size(); ++j) {
      // Each old entry is paired once, so two identical reminders keep their own records. An
      // edited reminder equals no old one and counts as new.
      if (!taken[j] && old[j] == list[i]) {
        taken[j] = true;
        pair[i] = j;
        break;
      }
    }
  }
  // Builds a new map instead of renaming keys in place, where moves would overwrite each other:
  // once own0 is removed, own1 becomes own0 and own2 becomes own1.
  const auto carried = [&](const std::map<std::string, std::int64_t>& map) {
    std::map<std::string, std::int64_t> out;
    for (const auto& [key, value] : map) {
      if (!is_own_key(key)) {
        out.emplace(key, value);
      }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (pair[i]) {
        if (const auto value = find(map, own_key(*pair[i]))) {
          out[own_key(i)] = *value;
        }
      }
    }
    return out;
  };
  last = carried(last);
  snoozed = carried(snoozed);
  unanswered = carried(unanswered);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!pair[i]) {
      // A new or edited reminder counts as seen now, so an alarm from earlier today is neither due
      // nor missed.
      last[own_key(i)] = now;
    }
  }
  // Stays last, as `old` refers to this very list.
  settings.own = std::move(list);
}

void Buddy::settle() {
  const auto valid = [this](const std::string& key) {
    if (key == "water" || key == "break" || key == "eyes") {
      return true;
    }
    if (key.starts_with("health-")) {
      return settings.health.contains(key.substr(7));
    }
    // Compares with the keys the list can really have: in a list of three, "own7" goes, and so
    // does "own01".
    for (std::size_t i = 0; i < settings.own.size(); ++i) {
      if (key == own_key(i)) {
        return true;
      }
    }
    return false;
  };
  for (auto* map : {&last, &snoozed, &unanswered}) {
    std::erase_if(*map, [&](const auto& entry) { return !valid(entry.first); });
  }
}

// ---- the pause ------------------------------------------------------------------------

bool Buddy::paused(std::int64_t now, std::int64_t unix_now) const {
  // An hour's pause is measured in real seconds and so ignores clock changes; a pause until
  // midnight follows the local clock.
  return pause_ends ? unix_now < *pause_ends : now < paused_until;
}

void Buddy::pause(std::int64_t now, std::int64_t unix_now, bool rest_of_today) {
  if (rest_of_today) {
    // The next midnight: on day 10 this is 11 × 1440 = 15840. An end left from an earlier hour's
    // pause has to go, or paused() would go by it.
    paused_until = plus(day_number(now), 1) * kMinutesPerDay;
    pause_ends.reset();
    return;
  }
  // The same end in both measures: the local minute is what due() and missed() test, the Unix
  // second is the true end.
  paused_until = plus(now, 60);
  pause_ends = plus(unix_now, 3600);
}

void Buddy::resume() {
  paused_until = 0;
  pause_ends.reset();
}

// Returns whether the record changed. A pause without pause_ends needs no care, because its local
// minute is the true end.
bool Buddy::keep_pause(std::int64_t now, std::int64_t unix_now) {
  if (!pause_ends) {
    return false;
  }
  if (unix_now >= *pause_ends) {
    // Also clears a paused_until that still lies ahead after the clock went back, which would
    // stretch the hour.
    resume();
    return true;
  }
  // The clock went forward (or the pause began in the hour the clock goes
  // back): the local minute it was to end at has come, but not its time.
  if (paused_until <= now) {
    // Moves just one minute ahead, so the pause holds only while this is called at least once a
    // minute.
    paused_until = plus(now, 1);
    return true;
  }
  return false;
}

}  // namespace swaylet_core::buddy

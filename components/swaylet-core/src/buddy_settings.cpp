/*
 * Checks settings before they are used and installs them into a buddy. check_settings works on its
 * own copy and either returns it tidied or reports the first error, so a refused change leaves the
 * caller's settings as they were. Some values are quietly repaired, while bad times, intervals,
 * texts and counts are refused. install does no checking, so it expects settings that have already
 * been through check_settings.
 */
#include "swaylet_core/buddy_settings.hpp"

#include <algorithm>
#include <array>

#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/greetings.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::buddy {

namespace {

// Zero is allowed in both lists; a repeat of zero means the reminder does not repeat and needs no
// end time.
constexpr std::array<std::uint32_t, 6> kEarly = {0, 5, 10, 15, 30, 60};
constexpr std::array<std::uint32_t, 7> kRepeat = {0, 30, 60, 90, 120, 180, 240};

template <std::size_t N>
bool one_of(const std::array<std::uint32_t, N>& allowed, std::uint32_t value) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The text's time of day written "HH:MM", or none when it does not read.
std::optional<std::string> rewritten(std::string_view time) {
  // Times are later compared as text, which works only at a fixed width: "9:00" would sort after
  // "10:00", but "09:00" sorts before it.
  if (const auto minute = greetings::parse_at(time)) {
    return hhmm(static_cast<std::uint32_t>(*minute));
  }
  return std::nullopt;
}

// Tidies the reminder in place while checking it, so after an error it may be half changed. Fields
// that its kind of days or repeat does not use are cleared, which also keeps them out of the
// written file.
std::expected<void, SettingsError> check_reminder(OwnReminder& r) {
  const auto at = rewritten(r.at);
  if (!at) {
    return std::unexpected(SettingsError::bad_time);
  }
  r.at = *at;

  r.text = std::string(text::trim(r.text));
  if (r.text.empty()) {
    return std::unexpected(SettingsError::no_text);
  }
  if (text::count_chars(r.text) > kMaxReminderText) {
    return std::unexpected(SettingsError::too_long);
  }

  if (r.days == ReminderDays::choose) {
    // std::unique removes only neighbouring repeats, so the sort has to come first: 5, 1, 9, 1
    // loses the 9, becomes 1, 1, 5 and ends as 1, 5.
    std::erase_if(r.weekdays, [](std::uint8_t day) { return day > 6; });
    std::sort(r.weekdays.begin(), r.weekdays.end());
    r.weekdays.erase(std::unique(r.weekdays.begin(), r.weekdays.end()), r.weekdays.end());
    if (r.weekdays.empty()) {
      return std::unexpected(SettingsError::no_days);
    }
  } else {
    r.weekdays.clear();
  }

  if (r.days == ReminderDays::once) {
    r.date = std::string(text::trim(r.date));
    if (!festivals::day_of(r.date)) {
      return std::unexpected(SettingsError::bad_date);
    }
  } else {
    r.date.clear();
  }

  if (!one_of(kEarly, r.early) || !one_of(kRepeat, r.repeat)) {
    return std::unexpected(SettingsError::bad_interval);
  }

  if (r.repeat == 0) {
    r.until.clear();
    return {};
  }
  const auto until = rewritten(r.until);
  if (!until) {
    return std::unexpected(SettingsError::bad_time);
  }
  // Both texts are "HH:MM" now, so their order is the order of the times.
  if (*until <= r.at) {
    return std::unexpected(SettingsError::bad_until);
  }
  r.until = *until;
  return {};
}

}  // namespace

// A reminder dated today is not past yet, and one whose date cannot be read counts as not past.
bool is_past_once(const OwnReminder& r, std::int64_t today) {
  if (r.days != ReminderDays::once) {
    return false;
  }
  const auto day = festivals::day_of(r.date);
  return day && *day < today;
}

std::string_view code(SettingsError error) {
  switch (error) {
    case SettingsError::bad_interval:
      return "bad_interval";
    case SettingsError::bad_time:
      return "bad_time";
    case SettingsError::bad_hours:
      return "bad_hours";
    case SettingsError::too_many:
      return "too_many";
    case SettingsError::no_text:
      return "no_text";
    case SettingsError::too_long:
      return "too_long";
    case SettingsError::no_days:
      return "no_days";
    case SettingsError::bad_until:
      return "bad_until";
    case SettingsError::bad_date:
      return "bad_date";
  }
  // Reached only by a value that is none of the enumerators, since the switch returns for each
  // case.
  return "bad_time";
}

std::expected<BuddySettings, SettingsError> check_settings(
    BuddySettings s, std::int64_t today, std::span<const std::string> habit_ids,
    const std::function<bool(std::string_view charm)>& has_character) {
  if (s.charm && !has_character(*s.charm)) {
    s.charm.reset();
  }
  // Habits that are no longer offered lose their entry without an error, so an old choice cannot
  // block saving.
  std::erase_if(s.health, [&](const auto& entry) {
    return std::find(habit_ids.begin(), habit_ids.end(), entry.first) == habit_ids.end();
  });
  s.name = std::string(text::first_chars(text::trim(s.name), kMaxBuddyName));
  if (s.size != "small" && s.size != "medium" && s.size != "large") {
    s.size = "medium";
  }

  if (!allowed_every(s.water.every) || !allowed_every(s.stretch.every) ||
      !allowed_every(s.eyes.every)) {
    return std::unexpected(SettingsError::bad_interval);
  }

  const auto start = rewritten(s.start);
  const auto end = rewritten(s.end);
  if (!start || !end) {
    return std::unexpected(SettingsError::bad_time);
  }
  // Hours cannot run past midnight: "22:00" to "06:00" is refused, and so are equal times.
  if (*end <= *start) {
    return std::unexpected(SettingsError::bad_hours);
  }
  s.start = *start;
  s.end = *end;

  // One-time reminders whose day has passed do not use up the limit, but they stay in the list and
  // are still checked below.
  const auto current = std::count_if(s.own.begin(), s.own.end(),
                                     [&](const OwnReminder& r) { return !is_past_once(r, today); });
  if (static_cast<std::size_t>(current) > kMaxOwnReminders) {
    return std::unexpected(SettingsError::too_many);
  }
  for (OwnReminder& r : s.own) {
    if (auto checked = check_reminder(r); !checked) {
      return std::unexpected(checked.error());
    }
  }

  // These three are removed even if `habit_ids` names them, and before the count, so they neither
  // fill the limit nor fail the interval check.
  for (const char* builtin : {"water", "break", "eyes"}) {
    s.health.erase(builtin);
  }
  if (s.health.size() > kMaxHabits) {
    return std::unexpected(SettingsError::too_many);
  }
  if (bad_health_interval(s.health)) {
    return std::unexpected(SettingsError::bad_interval);
  }
  return s;
}

void install(Buddy& buddy, BuddySettings settings, std::int64_t now) {
  // replace_own pairs the new list against the one in place, so the old list
  // stays until it has carried the bookkeeping over.
  std::vector<OwnReminder> own = std::move(settings.own);
  // `own` was taken out first because this line overwrites it. The old list travels through
  // `settings` and is back in the buddy after the next assignment, beside the new values. settle
  // runs last, once the new list is in place.
  settings.own = std::move(buddy.settings.own);
  buddy.settings = std::move(settings);
  buddy.replace_own(std::move(own), now);
  buddy.settle();
}

}  // namespace swaylet_core::buddy

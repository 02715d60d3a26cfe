#pragma once

// The checks that buddy settings pass before they are stored: the buddy
// page's save and the quick-add box run every save through check_settings,
// and install() puts the result in place keeping each unchanged reminder's
// bookkeeping.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "swaylet_core/buddy.hpp"

namespace swaylet_core::buddy {

// Each refusal, as the short code the commands answer with.
enum class SettingsError {
  bad_interval,
  bad_time,
  bad_hours,
  too_many,
  no_text,
  too_long,
  no_days,
  bad_until,
  bad_date
};

// "bad_interval", "bad_time", …: the code the page maps to its text.
std::string_view code(SettingsError error);

inline constexpr std::size_t kMaxOwnReminders = 10;  // not counting past once-reminders
inline constexpr std::size_t kMaxReminderText = 80;  // characters, after trimming
inline constexpr std::size_t kMaxBuddyName = 20;     // characters, after trimming

// A once-reminder dated before `today`: it no longer counts against the
// limit of reminders.
bool is_past_once(const OwnReminder& reminder, std::int64_t today);

// Tidies and checks settings the user saves, in a fixed order; the first
// failing check gives its code. Silently corrected: a charm that is not a
// buddy character (`has_character`) becomes none, habits the catalogue does
// not list (`habit_ids`) and entries for "water", "break" and "eyes" leave
// `health`, the name is trimmed and cut to 20 characters, an unknown size
// becomes "medium". Times are rewritten "HH:MM", texts and dates trimmed,
// "choose" days sorted without repeats or numbers above 6, and fields that
// the reminder's days or repeat do not use are emptied. `today` is the day
// number the past once-reminders are counted against.
std::expected<BuddySettings, SettingsError> check_settings(
    BuddySettings settings, std::int64_t today, std::span<const std::string> habit_ids,
    const std::function<bool(std::string_view charm)>& has_character);

// Replaces the settings part of `buddy` with checked settings: reminders
// equal to earlier ones keep their visits, snoozes and unanswered marks
// under their new places, new or changed ones count as visited `now`, and
// marks of reminders and habits that no longer exist go.
void install(Buddy& buddy, BuddySettings settings, std::int64_t now);

}  // namespace swaylet_core::buddy

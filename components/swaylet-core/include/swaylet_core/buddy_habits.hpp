#pragma once

// The habits the signed catalogue adds to the buddy's water, break and eye
// rest ("buddyReminders"): each entry checked on arrival, the accepted ones
// kept in one process-wide registry (at most 30, in catalogue order) that
// each applied catalogue replaces whole and nothing saves. The user's choice
// for a habit lives in `BuddySettings::health` under its id, except for the
// ids "water", "break" and "eyes", whose entries only describe the built-in
// habits (emoji, name, texts).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_core::buddy {

// The button a visit offers beside Done: Later with its choices, or Skip.
enum class SecondButton { snooze, skip };

// A habit's texts in one language; each may be missing.
struct HealthText {
  std::optional<std::string> name;
  std::optional<std::string> question;
  std::optional<std::string> reply;
  std::optional<std::string> done;

  friend bool operator==(const HealthText&, const HealthText&) = default;
};

// One catalogue habit, texts as the catalogue gives them (untrimmed).
struct HealthReminder {
  std::string id;
  std::string emoji;
  std::string name;
  std::string question;
  std::string reply;  // empty: the built-in reply
  std::string done;   // empty: the built-in Done label
  SecondButton second = SecondButton::snooze;
  std::uint32_t every = 0;                         // offered while the user has not set the habit
  std::map<std::string, HealthText> translations;  // language code → texts

  // The texts in `language`, all four present: a translation's text that is
  // not blank, trimmed, else the habit's own text unchanged (reply and done
  // possibly empty).
  HealthText localized(i18n::Language language) const;

  friend bool operator==(const HealthReminder&, const HealthReminder&) = default;
};

inline constexpr std::size_t kMaxHabits = 30;

// 15, 20, 30, 45, 60, 90 and 120 minutes: the one set of habit intervals.
bool allowed_every(std::uint32_t minutes);

// True when any entry's interval, on or off, is not an allowed one.
bool bad_health_interval(const std::map<std::string, Every>& health);

// Replaces the registry with the accepted entries of `list` (none empties
// it). An entry that does not read, breaks a rule, repeats an accepted id or
// comes after 30 accepted ones is dropped without a word.
void set_health_from(const std::optional<json::Array>& list);

// A copy of the registry, in catalogue order.
std::vector<HealthReminder> health_list();

}  // namespace swaylet_core::buddy

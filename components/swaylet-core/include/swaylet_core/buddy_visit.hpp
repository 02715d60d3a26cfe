#pragma once

// What the desk buddy's visits decide, apart from any window or clock: what
// a tick does, what a visit says and offers, what an answer changes and
// replies, and the status-bar line naming the next own reminder.
// Every text is English; "person" is the first word of the user's name, or
// empty when none is known.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/buddy.hpp"
#include "swaylet_core/buddy_habits.hpp"

namespace swaylet_core::buddy {

// The time of day on the 12-hour clock: 0 → "12:00 AM", 870 → "2:30 PM".
std::string clock_text(std::int64_t minute_of_day);

// The line the buddy greets with after the application started.
std::string hello_text(std::int64_t minute_of_day, std::string_view person);

// The catalogue's switches that the visits obey.
struct VisitFeatures {
  bool buddy = true;   // no visits at all while off
  bool own = true;     // "buddy.own": the user's own reminders
  bool break_ = true;  // "buddy.break": the stretch habit
  bool eyes = true;    // "buddy.eyes": the eye-rest habit
};

// `state` with every habit the catalogue does not list (and every reminder
// whose feature is off) switched off, so the rules never bring it.
Buddy usable_copy(Buddy state, const std::vector<HealthReminder>& habits,
                  const VisitFeatures& features);

// A visit left standing this long is ended by the next tick.
inline constexpr std::chrono::seconds kVisitTimeout{240};

struct TickFacts {
  std::int64_t now = 0;               // local minute
  std::optional<std::int64_t> start;  // local minute the application started
  bool greeted = false;               // the start greeting was shown this run
  std::optional<std::chrono::steady_clock::duration> visit_age;  // of the visit on
};

struct TickChoice {
  enum class Kind { nothing, end_visit, greet, remind };
  Kind kind = Kind::nothing;
  std::optional<Reminder> reminder;  // remind
  bool missed = false;               // remind: an own reminder that was missed
  std::string text;                  // greet

  friend bool operator==(const TickChoice&, const TickChoice&) = default;
};

// One tick's decision on the (already tidied) state.
TickChoice decide_tick(const Buddy& state, const std::vector<HealthReminder>& habits,
                       const VisitFeatures& features, const TickFacts& facts,
                       std::string_view person);

enum class AnswerMode { plain, done_or_later, done_or_skip, got_it_or_remind_at, got_it_or_in_5 };

struct LaterChoice {
  std::uint64_t minutes = 0;
  std::string label;

  friend bool operator==(const LaterChoice&, const LaterChoice&) = default;
};

// What a visit says and offers, and what its answer needs later.
struct VisitPlan {
  AnswerMode mode = AnswerMode::plain;
  std::string text;
  std::optional<std::string> done;
  std::optional<std::string> later;
  std::vector<LaterChoice> choices;
  std::optional<Reminder> reminder;
  // The own reminder as it stood when the visit began: the list may change
  // while the visit stands, so the answer finds it again by equality.
  std::optional<OwnReminder> own;
  bool missed = false;
  std::int64_t minutes_to_event = 0;
  std::int64_t event_minute = 0;  // minute of the day
  std::int64_t event_at = 0;      // local minute of the event (remind-at visits)

  friend bool operator==(const VisitPlan&, const VisitPlan&) = default;
};

// The plan of a visit starting at `now`: a greeting without a reminder (the
// given text, else a plain hello), else the reminder's question. An own
// reminder's index must be valid in `settings`.
VisitPlan plan_visit(const BuddySettings& settings, const std::optional<Reminder>& reminder,
                     bool missed, const std::optional<std::string>& text, std::int64_t now,
                     std::string_view person, const std::vector<HealthReminder>& habits);

inline constexpr std::uint32_t kWaterGoal = 8;
inline constexpr std::string_view kReminderOver = "This reminder is over.";

struct AnswerOutcome {
  std::string reply;
  bool removed = false;  // a once-reminder left the list

  friend bool operator==(const AnswerOutcome&, const AnswerOutcome&) = default;
};

// Applies an answer ("done", "later", "later:<minutes>", anything else counts
// as no answer) to a reminder visit at `now`. An own reminder that is no
// longer in the list answers kReminderOver and changes nothing.
std::expected<AnswerOutcome, std::string> apply_answer(Buddy& state, const VisitPlan& visit,
                                                       std::string_view answer, std::int64_t now,
                                                       const std::vector<HealthReminder>& habits);

// The reply when the buddy is tapped.
std::string tap_text(std::string_view person);

// "Next: <text> · <when>" for the next own reminder today or tomorrow; none
// while the buddy or own reminders are switched off or nothing comes.
std::optional<std::string> tray_next_line(const Buddy& state, std::int64_t now,
                                          const VisitFeatures& features);

// The buddy's height in logical pixels for the `size` setting ("small" and
// "large" exactly; anything else is medium), as a character or as a charm.
double buddy_height(std::string_view size, bool character);

}  // namespace swaylet_core::buddy

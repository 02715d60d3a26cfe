#pragma once

// The clock charm's rules, apart from the overlay and the bubble: one step of
// the 3-second tick over its inputs (tip, alarm, snooze, hourly chime), the
// card's actions on the alarm, and the alarm card's time text. Plain
// functions; clock_charm.hpp puts them on the desktop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_desktop::clock_charm {

// Seconds on the monotonic clock.
using Instant = double;

inline constexpr Instant kRingSeconds = 30.0;

struct DayMinute {
  std::int64_t day = 0;
  int minute = 0;
  friend bool operator==(const DayMinute&, const DayMinute&) = default;
};

struct SeenCharm {
  std::string id;
  bool has_clock = false;
  friend bool operator==(const SeenCharm&, const SeenCharm&) = default;
};

// The run-time state of the alarm and chime; nothing of it is saved.
struct ClockState {
  std::optional<Instant> ringing_until;
  std::optional<Instant> snooze_until;
  std::optional<SeenCharm> seen;        // the last charm the tick looked at
  std::optional<DayMinute> last_alarm;  // fired at the alarm time
  std::optional<DayMinute> last_chime;
  friend bool operator==(const ClockState&, const ClockState&) = default;

  bool ringing() const { return ringing_until.has_value(); }
  bool snoozed() const { return snooze_until.has_value(); }
};

// The clock preferences the tick reads.
struct ClockSettings {
  bool chime = true;
  bool alarm_on = false;
  std::optional<int> alarm_minute;  // none when the alarm time does not read
  bool tip_shown = false;
};

struct TickInputs {
  DayMinute local;  // local day and minute of the day
  Instant now = 0.0;
  std::optional<std::string> charm_id;  // none: no charm hangs
  // Whether the charm with this id has a clock face (a charm that does not
  // load has none); asked only when the id is new to the state.
  std::function<bool(std::string_view id)> has_clock_face;
  ClockSettings settings;
  bool visible = false;
  bool held = false;
  // Whether a point under the charm can be found; asked only for a card.
  std::function<bool()> anchor;
};

struct TickEffect {
  enum class Kind { nothing, ritual, bless, tip };
  Kind kind = Kind::nothing;
  // With bless: the alarm card's text, when there is an anchor to show it at.
  std::optional<std::string> card;
  friend bool operator==(const TickEffect&, const TickEffect&) = default;
};

struct TickResult {
  ClockState state;
  TickEffect effect;
  // Whether the charm keeps from fading aside under the cursor (it rings).
  bool hover_suppressed = false;
};

TickResult tick(ClockState state, const TickInputs& inputs);

// Whether the tick has work while `charm_id` hangs: a charm it has not
// looked at yet, or one with a clock face (its alarm, chime and ringing).
bool wants_ticks(const ClockState& state, const std::optional<std::string>& charm_id);

// "⏰ 7:00 AM" for minute 420.
std::string alarm_text(int minute_of_day);

// The minutes of "snooze:5" or "snooze:10" (a leading "+" and zeros taken);
// none for anything else.
std::optional<int> snooze_minutes(std::string_view action);

// The card's actions and the tap on the state.
ClockState stopped(ClockState state);
ClockState snoozed(ClockState state, Instant now, int minutes);

}  // namespace swaylet_desktop::clock_charm

/*
 * Decides what the clock charm does, as functions from a state to a new state with no locks or
 * clock readings of their own. tick checks in a fixed order: no charm, a charm without a clock, a
 * newly seen charm, ringing, snooze, alarm, chime; the first that calls for an answer returns, so
 * one tick yields at most one effect. last_alarm and last_chime remember day and minute, which
 * keeps the several ticks of one minute from firing twice.
 */
#include "clock/clock_rules.hpp"

#include <fmt/format.h>

namespace swaylet_desktop::clock_charm {

namespace {

TickResult done(ClockState state, TickEffect effect = {}) {
  // Taken before `state` is moved into the result.
  const bool ringing = state.ringing();
  return TickResult{std::move(state), std::move(effect), ringing};
}

TickResult ring(ClockState state, const TickInputs& in) {
  state.ringing_until = in.now + kRingSeconds;
  TickEffect effect{TickEffect::Kind::bless, std::nullopt};
  if (in.anchor && in.anchor())
    effect.card = alarm_text(in.local.minute);
  return done(std::move(state), std::move(effect));
}

}  // namespace

TickResult tick(ClockState state, const TickInputs& in) {
  if (!in.charm_id) {
    state.ringing_until.reset();
    state.snooze_until.reset();
    return done(std::move(state));
  }
  const bool first_tick = !state.seen || state.seen->id != *in.charm_id;
  if (first_tick)
    state.seen = SeenCharm{*in.charm_id, in.has_clock_face && in.has_clock_face(*in.charm_id)};
  if (!state.seen->has_clock) {
    state.ringing_until.reset();
    state.snooze_until.reset();
    return done(std::move(state));
  }
  if (first_tick) {
    // A clock charm's first tick offers the tip and does no alarm work.
    const bool tip = !in.settings.tip_shown && in.visible && in.anchor && in.anchor();
    return done(std::move(state), {tip ? TickEffect::Kind::tip : TickEffect::Kind::nothing, {}});
  }

  const ClockSettings& s = in.settings;
  if (state.ringing_until) {
    // With kRingSeconds at 30, an alarm fired at 1000 repeats the ritual until 1030, then falls
    // through; turning the alarm off ends it at the next tick.
    if (in.now < *state.ringing_until && s.alarm_on)
      return done(std::move(state), {TickEffect::Kind::ritual, {}});
    state.ringing_until.reset();
  }
  if (state.snooze_until) {
    if (!s.alarm_on) {
      state.snooze_until.reset();
    } else if (in.now >= *state.snooze_until) {
      state.snooze_until.reset();
      return ring(std::move(state), in);
    }
  }
  // An unset alarm_minute equals no minute, so it never fires.
  if (s.alarm_on && s.alarm_minute == in.local.minute && state.last_alarm != in.local) {
    state.last_alarm = in.local;
    state.snooze_until.reset();
    return ring(std::move(state), in);
  }
  if (in.local.minute % 60 == 0 && s.chime && state.last_chime != in.local && in.visible &&
      !in.held) {
    // Recorded only when the chime is given, so a charm held or hidden at the start of the hour
    // can still chime later in that minute.
    state.last_chime = in.local;
    return done(std::move(state), {TickEffect::Kind::ritual, {}});
  }
  return done(std::move(state));
}

bool wants_ticks(const ClockState& state, const std::optional<std::string>& charm_id) {
  if (!charm_id)
    return false;
  return !state.seen || state.seen->id != *charm_id || state.seen->has_clock;
}

std::string alarm_text(int minute_of_day) {
  const int hour = minute_of_day / 60;
  // Minute 5 gives 12:05 AM, 725 gives 12:05 PM and 780 gives 1:00 PM.
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("⏰ {}:{:02} {}", shown, minute_of_day % 60, hour < 12 ? "AM" : "PM");
}

std::optional<int> snooze_minutes(std::string_view action) {
  constexpr std::string_view prefix = "snooze:";
  if (!action.starts_with(prefix))
    return std::nullopt;
  std::string_view number = action.substr(prefix.size());
  if (number.starts_with('+'))
    number.remove_prefix(1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // An all-zero number finds npos, which min cuts to the length, leaving an empty text that
  // matches neither choice; "05" becomes "5".
  number.remove_prefix(std::min(number.find_first_not_of('0'), number.size()));
  if (number == "5")
    return 5;
  if (number == "10")
    return 10;
  return std::nullopt;
}

ClockState stopped(ClockState state) {
  state.ringing_until.reset();
  state.snooze_until.reset();
  return state;
}

ClockState snoozed(ClockState state, Instant now, int minutes) {
  state.ringing_until.reset();
  state.snooze_until = now + minutes * 60.0;
  return state;
}

}  // namespace swaylet_desktop::clock_charm

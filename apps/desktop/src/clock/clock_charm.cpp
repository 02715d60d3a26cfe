/*
 * Runs the clock charm's alarm, hourly chime and first-time tip on the desktop. On a tick,
 * notices_step gathers time, preferences and overlay state into TickInputs, lets the pure tick()
 * decide, stores the new state and then carries out the one effect it chose. Card buttons and taps
 * change the same state through action and take_ringing. The state sits behind one mutex that must
 * be free while overlay or bubble code runs, since a bless can call back into the tap.
 */
#include "clock/clock_charm.hpp"

#include <chrono>
#include <utility>

#include "controller.hpp"
#include "integration/links.hpp"
#include "integration/menu.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"

namespace swaylet_desktop::clock_charm {

namespace i18n = swaylet_core::i18n;
namespace manifest = swaylet_core::manifest;

ClockLock& clock_lock() {
  static ClockLock lock;
  return lock;
}

namespace {

ClockState copy_state() {
  std::lock_guard lock(clock_lock().mutex);
  return clock_lock().state;
}

void store_state(ClockState state) {
  std::lock_guard lock(clock_lock().mutex);
  clock_lock().state = std::move(state);
}

// Without a point to anchor the bubble the tip is not marked as shown, so a later first look at a
// clock charm can offer it again.
void show_tip(controller::App& app) {
  auto point = controller::charm_screen_point(app);
  if (!point)
    return;
  app.shared().with_state(
      [](controller::AppState& state) { state.preferences.clock_tip_shown = true; });
  controller::save_state(app);
  (void)controller::current_language(app);
  manifest::CharmMessage message;
  message.text = i18n::text(i18n::Language::en, "clock.tipTitle");
  message.note = i18n::text(i18n::Language::en, "clock.tip");
  saying::show_bubble(app, saying::anchor_at(*point), message, std::nullopt, std::nullopt,
                      saying::Clock::tip, std::chrono::seconds(20));
}

}  // namespace

AlarmState alarm_state() {
  std::lock_guard lock(clock_lock().mutex);
  return AlarmState{clock_lock().state.ringing(), clock_lock().state.snoozed()};
}

void action(controller::App& app, std::string_view name) {
  if (name == "stop") {
    // Copy and store lock separately, so a change made between them would be overwritten; staying
    // on the main thread keeps the pair whole.
    store_state(stopped(copy_state()));
    saying::close_clock_card(app);
  } else if (auto minutes = snooze_minutes(name)) {
    store_state(snoozed(copy_state(), links::steady_seconds(), *minutes));
    saying::close_clock_card(app);
  } else if (name == "settings") {
    saying::close_clock_card(app);
    controller::show_main_window(app, "sound");
  }
}

void ring_alarm(controller::App& app, int minute_of_day) {
  app.overlay.bless();
  // The bless hands over what the overlay queued, a tap among it, and a tap
  // stops the alarm: a silent alarm gets no card with Stop and Snooze.
  if (!alarm_state().ringing)
    return;
  auto point = controller::charm_screen_point(app);
  if (!point)
    return;
  manifest::CharmMessage message;
  message.text = alarm_text(minute_of_day);
  saying::show_bubble(app, saying::anchor_at(*point), message, std::nullopt, std::nullopt,
                      saying::Clock::alarm, std::chrono::seconds(30));
}

bool take_ringing() {
  std::lock_guard lock(clock_lock().mutex);
  // Test and clear happen under one lock, so only one caller learns that the alarm rang.
  return std::exchange(clock_lock().state.ringing_until, std::nullopt).has_value();
}

void notices_step(controller::App& app) {
  const auto preferences =
      app.shared().with_state([](controller::AppState& state) { return state.preferences; });
  // One reading of the time serves both day and minute, so they cannot fall on two sides of
  // midnight.
  const std::int64_t unix_time = app.options.unix_time();
  const std::int64_t offset = app.options.utc_offset();

  TickInputs in;
  in.local = DayMinute{swaylet_core::local_time::local_day(unix_time, offset),
                       swaylet_core::local_time::minute_of_day(unix_time, offset)};
  in.now = links::steady_seconds();
  in.charm_id = app.overlay.installed() ? app.overlay.charm_id() : std::nullopt;
  in.has_clock_face = [&app](std::string_view id) {
    auto charm = app.charms.load(id);
    return charm && charm->clock_face;
  };
  in.settings.chime = preferences.clock_chime;
  in.settings.alarm_on = preferences.clock_alarm_on;
  if (auto minute = preferences.clock_alarm_minute())
    in.settings.alarm_minute = static_cast<int>(*minute);
  in.settings.tip_shown = preferences.clock_tip_shown;
  in.visible = app.overlay.visible();
  in.held = app.overlay.held();
  in.anchor = [&app] { return controller::charm_screen_point(app).has_value(); };

  TickResult result = tick(copy_state(), in);
  // Stored before the effect runs: ring_alarm checks the stored ringing, and a tap during its
  // bless must clear the new state, not be overwritten by it.
  store_state(std::move(result.state));
  switch (result.effect.kind) {
    case TickEffect::Kind::nothing:
      break;
    case TickEffect::Kind::ritual:
      app.overlay.perform_ritual();
      break;
    case TickEffect::Kind::bless:
      ring_alarm(app, in.local.minute);
      break;
    case TickEffect::Kind::tip:
      show_tip(app);
      break;
  }
  // Read again rather than taken from the result, because a tap handed over by the bless may have
  // ended the ringing.
  app.overlay.set_hover_fade_suppressed(alarm_state().ringing);
}

bool wants_ticks(controller::App& app) {
  const auto charm = app.overlay.installed() ? app.overlay.charm_id() : std::nullopt;
  return wants_ticks(copy_state(), charm);
}

}  // namespace swaylet_desktop::clock_charm

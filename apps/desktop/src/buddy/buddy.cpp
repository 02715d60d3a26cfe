/*
 * Runs the desk buddy's visits, from the decision that one is due to the walker window being
 * hidden again. The tick or the menu's call starts a visit, which is planned inside the shared
 * state, recorded under a fresh serial, given its window and then slid in. That serial lets a
 * slide, an arrival or an answer tell whether its visit still counts. Slides are timed on a
 * background thread, which posts the window moves instead of making them itself. Leaving slides
 * the same window out, and ending a visit clears its record before hiding the window.
 */
#include "buddy/buddy.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "buddy/buddy_page.hpp"
#include "catalogue/gallery.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::buddy {

namespace core = swaylet_core::buddy;
namespace builtin = swaylet_core::builtin;
namespace features = swaylet_core::features;
namespace json = swaylet_core::json;
using controller::App;

namespace {

core::VisitFeatures visit_features() {
  // The values are positional: their order must follow the fields of VisitFeatures.
  return {features::usable("buddy"), features::usable("buddy.own"), features::usable("buddy.break"),
          features::usable("buddy.eyes")};
}

// Whole desktop pixels within the range a window position takes; 0 for NaN.
std::int64_t whole_pixels(double value) {
  // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined, so it
  // is caught first.
  if (std::isnan(value))
    return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13, while 1e12 is held at
  // 2147483647. The clamp works in double, which holds both 32-bit limits exactly, so the cast
  // cannot overflow.
  return static_cast<std::int64_t>(std::clamp(std::round(value), lo, hi));
}

// Who walks in: the chosen character, else the first character that
// loads, else the hanging charm's picture, else the lucky star.
struct Walker {
  std::string image;
  // Walk, talk, happy and wave, in that order; none unless all four sheets were found.
  std::optional<std::array<VisitClip, 4>> clips;
  std::string name;  // the character's own name; empty for a charm picture
  // Decides in walker_payload which height applies and whether `name` may be used.
  bool character = false;
};

// None when the charm does not load or carries no buddy, which sends choose_walker on to its next
// candidate.
std::optional<Walker> as_character(std::string_view id) {
  const auto charm = builtin::load_charm(id);
  if (!charm || !charm->manifest.buddy)
    return std::nullopt;
  const auto& who = *charm->manifest.buddy;
  Walker walker{gallery::artwork_uri(*charm), std::nullopt,
                std::string(charm->manifest.localized("en").name), true};
  const auto walk = clip_sheet_url(charm->files(), who.walk);
  const auto talk = clip_sheet_url(charm->files(), who.talk);
  const auto happy = clip_sheet_url(charm->files(), who.happy);
  const auto wave = clip_sheet_url(charm->files(), who.wave);
  // The clips go together or not at all: with three of four sheets found, `clips` stays empty, yet
  // the charm still counts as a character and keeps its picture.
  if (walk && talk && happy && wave)
    walker.clips = std::array<VisitClip, 4>{*walk, *talk, *happy, *wave};
  return walker;
}

Walker choose_walker(App& app, const controller::AppState& state) {
  // A chosen character that no longer loads is passed over without an error, and the saved choice
  // is left as it is.
  if (state.buddy.settings.charm) {
    if (auto chosen = as_character(*state.buddy.settings.charm))
      return *chosen;
  }
  for (const builtin::CharmEntry& entry : builtin::buddy_characters()) {
    if (auto first = as_character(entry.id))
      return *first;
  }
  // An installed overlay knows which charm hangs now; without one the saved state's charm is used.
  const std::optional<std::string> hanging =
      app.overlay.installed() ? app.overlay.charm_id() : state.charm;
  if (hanging) {
    const auto charm = builtin::load_charm(*hanging);
    // A charm of the "photo" category never walks, nor does one without artwork; both fall through
    // to the star.
    if (charm && charm->artwork && charm->manifest.category != std::optional<std::string>("photo"))
      return Walker{gallery::artwork_uri(*charm), std::nullopt, {}, false};
  }
  const auto star = builtin::load_charm("lucky-star");
  // If even the star fails to load, the image is an empty string and the visit still goes ahead.
  return Walker{star ? gallery::artwork_uri(*star) : std::string(), std::nullopt, {}, false};
}

BuddyVisit walker_payload(App& app, const core::VisitPlan& plan, std::uint64_t serial) {
  // One snapshot serves the whole payload, so the name, size and character all come from the same
  // settings.
  const controller::AppState state = app.shared().snapshot();
  const core::BuddySettings& settings = state.buddy.settings;
  Walker walker = choose_walker(app, state);
  BuddyVisit visit;
  visit.serial = serial;
  visit.image = std::move(walker.image);
  visit.character = std::move(walker.clips);
  // The user's own name for the buddy wins, then the character's name, then the default text; a
  // charm picture never lends its name.
  visit.buddy_name = !settings.name.empty() ? settings.name
                     : walker.character     ? walker.name
                                        : swaylet_core::i18n::text(swaylet_core::i18n::Language::en,
                                                                   "buddy.defaultName");
  visit.height = core::buddy_height(settings.size, walker.character);
  visit.text = plan.text;
  visit.done = plan.done;
  visit.later = plan.later;
  visit.later_choices = plan.choices;
  return visit;
}

void slide_step(App& app, double x, double y) {
  // The step was posted earlier from the slide, so the window may be gone by the time it runs.
  if (app.desktop.has_window(kWalkerWindow))
    app.desktop.move_window(kWalkerWindow, whole_pixels(x), whole_pixels(y));
}

void slide_end(App& app, std::uint64_t serial, Walking direction) {
  if (direction == Walking::out) {
    // A newer visit uses the same window, so an old exit that finishes late must not end it.
    if (app.buddy_visits.newest_serial() == serial)
      end_visit(app);
    return;
  }
  // The page is told of the arrival only if `arrive` accepts this serial.
  if (app.buddy_visits.arrive(serial))
    app.desktop.emit_to(kWalkerWindow, "buddy-arrived", json::Value(serial));
}

}  // namespace

std::optional<menu_builder::BuddyMenuState> menu_state(App& app) {
  const core::Buddy state = app.shared().snapshot().buddy;
  if (!state.settings.on || !features::usable("buddy"))
    return std::nullopt;
  return menu_builder::BuddyMenuState{tray_next_line(app), features::usable("buddy.own"),
                                      state.paused(now_minute(app), app.options.unix_time())};
}

std::expected<void, std::string> call(App& app) {
  // A visit already on is not restarted, and the call still reports success. Without a reminder or
  // a text, the visit is the plain hello.
  if (!visit_showing(app) && features::usable("buddy"))
    visit(app, std::nullopt, false, std::nullopt);
  return {};
}

void pause(App& app, PauseLength length) {
  const std::int64_t now = now_minute(app);
  const std::int64_t unix_now = app.options.unix_time();
  app.shared().with_state([&](controller::AppState& s) {
    s.buddy.pause(now, unix_now, length == PauseLength::rest_of_today);
  });
  // The menu action that runs this refreshes the menu and the views after it.
  controller::save_state(app);
}

void resume(App& app) {
  app.shared().with_state([](controller::AppState& s) { s.buddy.resume(); });
  controller::save_state(app);
}

void leave_if_off(App& app) {
  const bool on =
      app.shared().with_state([](controller::AppState& s) { return s.buddy.settings.on; });
  // The visit ends at once here, without the slide out that `leave` gives.
  if (!on && visit_showing(app))
    end_visit(app);
}

void tick(App& app) {
  const std::int64_t now = now_minute(app);
  const std::int64_t unix_now = app.options.unix_time();
  struct Kept {
    bool tidied = false;
    bool pause_kept = false;
    bool paused = false;
  };
  // Tidying, pause upkeep and the paused check share one turn at the state and the same two clock
  // values, so `paused` describes the state as the other two left it.
  const Kept kept = app.shared().with_state([&](controller::AppState& s) {
    Kept k;
    k.tidied = s.buddy.tidy(now);
    k.pause_kept = s.buddy.keep_pause(now, unix_now);
    k.paused = s.buddy.paused(now, unix_now);
    return k;
  });
  if (kept.tidied || kept.pause_kept)
    controller::save_state(app);
  if (kept.tidied)
    notify_changed(app);
  // A pause that ran out gives the submenu its pause items back.
  if (kept.pause_kept && !kept.paused) {
    if (auto rebuilt = controller::update_tray_menu(app); !rebuilt)
      std::cerr << "[swaylet] could not update tray menu: " << rebuilt.error() << "\n";
  }
  // The next-reminder line can change with time alone, so it is checked on each tick, even when
  // nothing was tidied.
  refresh_tray_line(app);

  core::TickFacts facts;
  facts.now = now;
  facts.start = app.buddy_visits.start_minute();
  facts.greeted = app.buddy_visits.greeted();
  // Without a visit `visit_age` keeps its default, which is how decide_tick learns that none is
  // on.
  if (const auto on = app.buddy_visits.current())
    facts.visit_age = app.options.monotonic_now() - on->started;
  // Taken after the tidying above, so the decision rests on the updated state.
  const core::Buddy state = app.shared().snapshot().buddy;
  const core::TickChoice choice =
      core::decide_tick(state, core::health_list(), visit_features(), facts, person(app));
  switch (choice.kind) {
    case core::TickChoice::Kind::nothing:
      break;
    case core::TickChoice::Kind::end_visit:
      end_visit(app);
      break;
    case core::TickChoice::Kind::greet:
      // Only the main thread greets, so nothing comes between the check and this.
      if (app.buddy_visits.take_greeting())
        visit(app, std::nullopt, false, choice.text);
      break;
    case core::TickChoice::Kind::remind:
      visit(app, choice.reminder, choice.missed, std::nullopt);
      break;
  }
}

void visit(App& app, std::optional<core::Reminder> reminder, bool missed,
           std::optional<std::string> text) {
  const std::int64_t now = now_minute(app);
  const std::string who = person(app);
  const std::vector<core::HealthReminder> habits = core::health_list();
  bool hide_from_capture = true;
  // Noting the reminder as asked and planning the visit happen in one step, so no other change to
  // the state comes between them. The same `now` serves both.
  const core::VisitPlan plan = app.shared().with_state([&](controller::AppState& s) {
    if (reminder)
      s.buddy.asked(*reminder, now);
    hide_from_capture = s.preferences.hide_from_capture;
    return core::plan_visit(s.buddy.settings, reminder, missed, text, now, who, habits);
  });
  // Saved before any window work, so the reminder stays marked as asked even if the walker cannot
  // be opened.
  controller::save_state(app);

  const std::uint64_t serial = app.buddy_visits.take_serial();
  BuddyVisit walker = walker_payload(app, plan, serial);
  // Built before `walker` is moved into the active visit; the page gets this value once the window
  // stands ready.
  const json::Value payload = to_json(walker);
  // The record must be in place before the slide starts, since the slide thread stops when its
  // serial is not current.
  app.buddy_visits.replace(ActiveVisit{plan, std::move(walker), app.options.monotonic_now()});

  // The window is hidden, not closed, between visits, so later ones normally find it here and skip
  // the creation.
  if (!app.desktop.has_window(kWalkerWindow)) {
    WindowRequest request = floating_window(
        std::string(kWalkerWindow), "index.html?page=buddy-walk",
        static_cast<int>(core::kWalkerWidth), static_cast<int>(core::kWalkerHeight));
    if (auto built = app.desktop.create_window(request); !built) {
      std::cerr << "[swaylet] could not open the desk buddy: " << built.error() << "\n";
      end_visit(app);
      return;
    }
    app.desktop.set_content_protection(kWalkerWindow, hide_from_capture);
  }
  const auto frame = walk_frame(app);
  // Without a display there is nowhere to walk, so the visit just recorded is taken back.
  if (!frame) {
    end_visit(app);
    return;
  }
  // Size and place are set anew for each visit, as the charm's display may have changed. A
  // negative size becomes 0.
  app.desktop.resize_window(kWalkerWindow, std::max<std::int64_t>(whole_pixels(frame->width), 0),
                            std::max<std::int64_t>(whole_pixels(frame->height), 0));
  // Moved to the start of the walk before it is shown, so it does not appear where the last visit
  // left it.
  app.desktop.move_window(kWalkerWindow, whole_pixels(frame->start_x), whole_pixels(frame->y));
  app.desktop.emit_to(kWalkerWindow, "buddy-visit", payload);
  app.desktop.show_window(kWalkerWindow);
  start_slide(app, serial, Walking::in, frame->y, frame->width, frame->start_x, frame->centre_x);
}

void end_visit(App& app) {
  // Clearing comes first: a slide still running sees that its serial is no longer current and
  // stops. Calling this with no visit or no window does no harm.
  app.buddy_visits.clear();
  if (app.desktop.has_window(kWalkerWindow))
    app.desktop.hide_window(kWalkerWindow);
}

bool visit_showing(App& app) {
  return app.buddy_visits.showing();
}

void notify_changed(App& app) {
  app.desktop.emit("buddy-changed", json::Value());
  refresh_tray_line(app);
}

void refresh_tray_line(App& app) {
  // A rebuild happens only on a changed line, so the frequent ticks do not keep replacing the
  // menu.
  if (!app.buddy_visits.tray_line_changed(tray_next_line(app)))
    return;
  if (auto rebuilt = controller::update_tray_menu(app); !rebuilt)
    std::cerr << "[swaylet] could not update tray menu: " << rebuilt.error() << "\n";
}

std::optional<std::string> tray_next_line(App& app) {
  return core::tray_next_line(app.shared().snapshot().buddy, now_minute(app), visit_features());
}

std::optional<core::HealthReminder> find_health(std::string_view id) {
  for (core::HealthReminder& habit : core::health_list()) {
    if (habit.id == id)
      return std::move(habit);
  }
  return std::nullopt;
}

bool habit_available(std::string_view id) {
  return find_health(id).has_value();
}

std::int64_t minute_of_day(App& app) {
  return core::minute_of_day(now_minute(app));
}

std::optional<core::WalkFrame> walk_frame(App& app) {
  return core::walk_frame(app.desktop.displays(), app.overlay.current_display());
}

void start_slide(App& app, std::uint64_t serial, Walking direction, double y, double width,
                 double from, double to) {
  // Worked out before the thread starts, so the desktop is asked about reduced motion by the
  // caller and not from the slide thread.
  const double duration = core::slide_seconds(from, to, width, app.desktop.system_reduces_motion());
  const auto started = app.options.monotonic_now();
  const bool sliding = app.threads.start([&app, serial, direction, y, from, to, duration, started] {
    const std::stop_token stop = app.threads.stop_token();
    for (;;) {
      // A newer visit, or the end of this one, stops the slide without a last step.
      if (!app.buddy_visits.is_current(serial))
        return;
      const double elapsed =
          std::chrono::duration<double>(app.options.monotonic_now() - started).count();
      // The position follows from the time passed, not from a count of steps, so a late wake-up
      // makes a longer step and the slide still ends on time.
      const double x = core::slide_x(from, to, elapsed, duration);
      if (!app.desktop.post([&app, x, y] { slide_step(app, x, y); }))
        return;
      // A duration of 0 ends after a single step. The end is posted after that last step, so the
      // walker is moved before its arrival or exit is handled.
      if (duration <= 0 || elapsed >= duration) {
        (void)app.desktop.post([&app, serial, direction] { slide_end(app, serial, direction); });
        return;
      }
      // About 60 steps a second; a stop cuts the sleep short, so joining the threads does not wait
      // for the slide to finish.
      if (!controller::sleep_for(stop, std::chrono::milliseconds(16)))
        return;
    }
  });
  if (sliding)
    return;
  // Without a thread to slide on, the walker steps straight to where the
  // slide ends, so the visit neither stands off screen nor outstays its exit
  // until the tick's time-out.
  (void)app.desktop.post([&app, serial, direction, y, to] {
    // The visit may have ended or been replaced between the post and this call.
    if (!app.buddy_visits.is_current(serial))
      return;
    slide_step(app, to, y);
    slide_end(app, serial, direction);
  });
}

json::Value current_visit(App& app) {
  const auto on = app.buddy_visits.current();
  return on ? to_json(on->walker) : json::Value();
}

std::expected<std::string, std::string> answer(App& app, std::uint64_t serial,
                                               std::string_view answer) {
  const auto on = app.buddy_visits.current();
  // An answer sent for an earlier visit must not be applied to the reminder showing now.
  if (!on || on->walker.serial != serial)
    return std::unexpected(std::string(core::kReminderOver));
  // A greeting asks nothing, so its answer changes no state and gets an empty reply.
  if (!on->plan.reminder)
    return std::string();
  const std::int64_t now = now_minute(app);
  const std::vector<core::HealthReminder> habits = core::health_list();
  auto outcome = app.shared().with_state([&](controller::AppState& s) {
    return core::apply_answer(s.buddy, on->plan, answer, now, habits);
  });
  if (!outcome)
    return std::unexpected(outcome.error());
  controller::save_state(app);
  // Other views and the status-bar line are told only when the answer removed something.
  if (outcome->removed)
    notify_changed(app);
  return std::move(outcome->reply);
}

std::string tap(App& app) {
  return core::tap_text(person(app));
}

void leave(App& app, std::uint64_t serial) {
  // A request from an older visit is ignored, so it cannot send the newer one away.
  if (serial != app.buddy_visits.newest_serial())
    return;
  const auto frame = walk_frame(app);
  if (!frame || !app.desktop.has_window(kWalkerWindow)) {
    end_visit(app);
    return;
  }
  // The exit starts where the window really stands, which avoids a jump if it is not at the
  // centre; the centre serves when the position cannot be read.
  const auto outer = app.desktop.window_outer_rect(kWalkerWindow);
  const double from = outer ? static_cast<double>(outer->x) : frame->centre_x;
  start_slide(app, serial, Walking::out, frame->y, frame->width, from, frame->exit_x);
}

}  // namespace swaylet_desktop::buddy

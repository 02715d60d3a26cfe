#include "setup.hpp"

#include <chrono>
#include <iostream>

#include "app/start_trace.hpp"
#include "buddy/buddy.hpp"
#include "buddy/buddy_page.hpp"
#include "catalogue/charm_catalog.hpp"
#include "charm/own_charms.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "saying/saying.hpp"
#include "scoreboard/scoreboard_window.hpp"
#include "server/install_identity.hpp"
#include "swaylet_core/local_time.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::display::Placement;

namespace {

// How long the rest of start-up waits for the charm's first frame: a charm
// that paints none (hidden for a full-screen window) must not keep the menu,
// the shortcuts and the timers from starting.
constexpr std::chrono::milliseconds kFirstFrameWait{2000};

// The rest of setup, in its order, once the charm is on the screen.
std::expected<void, std::string> finish_setup(App& app) {
  Preferences preferences = app.shared().with_state([](AppState& s) { return s.preferences; });
  (void)apply_preferences(app, preferences);
  start_trace::mark("preferences applied");

  if (auto icon = app.desktop.create_status_icon(menu_entries(app)); !icon)
    return std::unexpected("could not create the status-bar icon: " + icon.error());
  start_trace::mark("status icon");

  for (const std::string& link : app.options.launch_links)
    links::handle_link(app, link);

  const Ticks& ticks = app.options.ticks;
  auto post = [&app](Tick tick) {
    return [&app, tick = std::move(tick)] {
      // A post the ended loop refuses is dropped.
      (void)app.desktop.post([&app, tick] { tick(app); });
    };
  };
  auto ticker = [&app, &post](std::chrono::milliseconds period, Tick tick) {
    app.threads.start_ticker(period, post(std::move(tick)));
  };
  auto scheduled = [&app, &post](TickSchedule& schedule, std::chrono::milliseconds first,
                                 Tick tick) {
    app.threads.start_scheduled(schedule, first, post(std::move(tick)));
  };
  ticker(app.options.periods.rotation, ticks.rotation);
  ticker(app.options.periods.greetings, ticks.greetings);
  scheduled(app.schedules.notices, app.options.periods.notices, ticks.notices);
  scheduled(app.schedules.countdown, app.options.periods.second, ticks.countdown);
  scoreboard::start_score_threads(app);
  // The buddy's start greeting counts from here.
  app.buddy_visits.set_start_minute(buddy::now_minute(app));
  ticker(app.options.periods.buddy, ticks.buddy);
  charm_catalog::start_catalog_sync(app);
  start_trace::mark("timers started");

  announce_version(app);
  start_install_report(app);
  return {};
}

}  // namespace

std::expected<void, std::string> setup(App& app) {
  // The account's name can take a network directory's time: greetings and
  // pages ask for the kept answer and never wait for it.
  app.threads.start([&app] { app.account_name.read(app.options.user_name); });
  // No dock on this desktop: the status-bar icon is the application's face.
  charm_catalog::install_cached_catalogue(app);
  own_charms::register_all(app.options.paths.own_charms);
  start_trace::mark("catalogue and own charms");

  const std::int64_t today =
      swaylet_core::local_time::local_day(app.options.unix_time(), app.options.utc_offset());
  AppState state = state_file::load(app.options.paths.state_file, std::cerr, today);
  state.install_id = ensure_install_id(state.install_id, app.options.machine_id_file);
  std::string charm = state.charm.value_or(std::string(kBuiltinCharm));
  if (!app.charms.load(charm)) {
    charm = std::string(kBuiltinCharm);
  }
  state.charm = charm;
  OverlayStart start{app.options.debug_physics,
                     charm,
                     state.placement,
                     state.emoji,
                     effective_size_scale(state.preferences, state.size),
                     effective_cord_scale(state.preferences.cord_scale)};

  start_trace::mark("state read");
  make_shared_state(app, std::move(state));
  // Every save of start-up becomes one write after the first frame.
  app.shared().saver().hold();
  save_state(app);

  if (auto installed = app.overlay.install(start); !installed) {
    release_saves(app);
    return std::unexpected(installed.error());
  }
  start_trace::mark("overlay installed");
  app.overlay.set_context_menu([&app] { return menu_entries(app); },
                               [&app](const std::string& id) { run_menu_action(app, id); });
  app.overlay.set_on_placement(
      [&app](const Placement& placement) { on_placement(app, placement); });
  // The first frame is drawn with the user's opacity, layer and motion; the
  // rest of the preferences follow it.
  app.overlay.set_preferences(
      app.shared().with_state([](AppState& s) { return s.preferences; }).sanitized());
  app.overlay.set_on_visibility([&app](bool visible) { on_visibility(app, visible); });
  app.overlay.set_on_tap([&app](const TapAt& tap) { saying::on_tap(app, tap); });
  // The board stands aside for a full-screen window as the charm does, when
  // the overlay sees the window come and go.
  app.overlay.set_on_full_screen([&app](bool) { show_scoreboard(app); });
  // The step-aside tip comes within a notices period of a fade aside, as it
  // did when that tick ran all the time: a click through the faded charm
  // meanwhile may close the bubble that would keep the tip back.
  app.overlay.set_on_stepped_aside(
      [&app] { app.schedules.notices.due_in(app.options.periods.notices); });

  // The charm of this start hangs in the first frame.
  auto rotation = app.shared().with_state([](AppState& s) { return s.rotation; });
  if (rotation && !rotation->paused && rotation->every == RotationEvery::startup)
    rotate_next(app, false);

  app.overlay.after_next_frame(kFirstFrameWait, [&app] {
    start_trace::mark("first frame");
    auto finished = finish_setup(app);
    release_saves(app);
    start_trace::mark("state saved");
    if (!finished) {
      std::cerr << "[swaylet] could not start: " << finished.error() << "\n";
      app.desktop.request_exit(1);
    }
  });
  return {};
}

}  // namespace swaylet_desktop::controller

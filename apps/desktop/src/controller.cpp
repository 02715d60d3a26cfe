/*
 * Builds the application object, stops its threads at the end and supplies the default work of its
 * timers. The constructor stores the ports and options, then fills in the clocks, random source
 * and other callbacks left empty. The shared state comes later, from make_shared_state, and code
 * that reads it must wait for that.
 */
#include "controller.hpp"

#include <chrono>

#include "buddy/buddy.hpp"
#include "catalogue/charm_catalog.hpp"
#include "greetings/countdown.hpp"
#include "greetings/greetings.hpp"
#include "integration/notices.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::controller {

Ticks default_ticks() {
  Ticks ticks;
  ticks.rotation = [](App& app) { rotation_tick(app); };
  ticks.greetings = [](App& app) { greetings_tick(app); };
  // These two ask for their next moment.
  ticks.notices = [](App& app) { app.schedules.notices.due_in(notices::tick(app)); };
  // While the tag shows or waits, the returned delay is periods.second; at rest it may be longer.
  ticks.countdown = [](App& app) { app.schedules.countdown.due_in(countdown_tick(app)); };
  ticks.buddy = [](App& app) { buddy::tick(app); };
  return ticks;
}

namespace {

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t system_unix_time() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

App::App(OverlayPort& overlay_port, DesktopPort& desktop_port, CharmSource charm_source,
         AppOptions app_options)
    : overlay(overlay_port),
      desktop(desktop_port),
      charms(std::move(charm_source)),
      options(std::move(app_options)),
      link_gate(monotonic_seconds()),
      catalog_sync(charm_catalog::runner_hooks(*this)),
      scores(options.monotonic_now ? options.monotonic_now
                                   : [] { return std::chrono::steady_clock::now(); }) {
  if (!options.unix_time)
    options.unix_time = system_unix_time;
  if (!options.utc_offset)
    options.utc_offset = [] { return std::int64_t{0}; };
  // Scores was built before this body ran, so it chooses its own fallback in the initializer list;
  // this default comes too late for it.
  if (!options.monotonic_now)
    options.monotonic_now = [] { return std::chrono::steady_clock::now(); };
  if (!options.random_fill)
    options.random_fill = random_source::system_fill;
  if (!options.user_name)
    options.user_name = [] { return std::string(); };
  if (!options.user_folders)
    options.user_folders = sharing::user_folders;
  if (!options.flush_to_disk)
    options.flush_to_disk = file_sync::system_flush;
}

App::~App() {
  // Runs while every member still exists: those declared after threads, such as scores, are
  // destroyed before it.
  threads.stop();
}

// Until this runs, ready() is false and shared() has nothing to refer to.
void make_shared_state(App& app, AppState state) {
  app.shared_ = std::make_unique<Shared>(app.options.paths.state_file, std::move(state));
}

}  // namespace swaylet_desktop::controller

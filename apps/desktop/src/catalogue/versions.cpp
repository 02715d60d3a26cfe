/*
 * Connects the rules in updates to the running application. Each command builds its configuration
 * from the current version when called, and passes in the shared state or a callback into the
 * desktop as needed.
 */
#include "catalogue/versions.hpp"

#include <iostream>

#include "catalogue/updates.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"

namespace swaylet_desktop::versions {

namespace {

// The opener refers to app, so it must not outlive it; here it is used only during the call.
updates::Opener opener(controller::App& app) {
  return [&app](std::string_view address) { return app.desktop.open_address(address); };
}

}  // namespace

Json new_version(controller::App& app) {
  return updates::new_version_json(updates::catalog_new_version(app.options.version));
}

std::expected<void, std::string> open_download_page(controller::App& app) {
  return updates::open_download_page(updates::configured_about(app.options.version), opener(app));
}

Json whats_new_pending(controller::App& app) {
  // Works on a snapshot, so this query changes and saves nothing.
  const auto pending = updates::whats_new_pending(app.shared().snapshot(), app.options.version);
  return pending ? Json(*pending) : Json();
}

void whats_new_seen(controller::App& app) {
  // The state is changed inside the callback and saved after it, the same order as in
  // announce_version.
  app.shared().with_state([&app](controller::AppState& state) {
    updates::mark_whats_new_seen(state, app.options.version);
  });
  controller::save_state(app);
}

Json about_info(controller::App& app) {
  return updates::about_info_json(updates::configured_about(app.options.version));
}

std::expected<void, std::string> open_about_link(controller::App& app, std::string_view kind) {
  return updates::open_about_link(updates::configured_about(app.options.version), kind,
                                  opener(app));
}

void check_for_updates(controller::App&) {}

void install_pending(controller::App& app) {
  // The installer belongs to a self-updater with a feed; this build has
  // none, so an install that ever starts fails with its reason.
  updates::install_pending(
      &app.updates, nullptr, [&app](std::function<void()> task) { app.threads.start(task); },
      [&app] { (void)app.desktop.post([&app] { controller::refresh_tray(app); }); }, std::cerr);
}

}  // namespace swaylet_desktop::versions

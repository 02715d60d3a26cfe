/*
 * Within one with_state call it decides whether this version is news, then saves and notifies
 * after that call. A first run only records the version and shows nothing.
 */
#include "version_notice.hpp"

#include <iostream>

#include "controller.hpp"

namespace swaylet_desktop::controller {

void announce_version(App& app) {
  const std::string& version = app.options.version;
  auto [changed, notify] = app.shared().with_state([&](AppState& state) {
    if (!state.seen_version) {
      state.seen_version = version;
      state.announced_version = version;
      return std::pair(true, false);
    }
    if (*state.seen_version == version || state.announced_version == version)
      return std::pair(false, false);
    // seen_version keeps its older value here; announced_version alone stops the next start from
    // announcing this version again.
    state.announced_version = version;
    return std::pair(true, true);
  });
  if (changed)
    save_state(app);
  if (!notify)
    return;
  (void)current_language(app);
  auto shown =
      app.desktop.notify("Swaylet was updated to " + version, "Open Swaylet to see what's new.");
  if (!shown)
    std::cerr << "[swaylet] could not show a notification: " << shown.error() << "\n";
}

}  // namespace swaylet_desktop::controller

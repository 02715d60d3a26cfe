/*
 * Decides inside one with_state callback whether this version needs announcing and marks it there,
 * then saves, and only after that shows the notification in the user's language.
 */
#include "catalogue/version_notice.hpp"

#include <iostream>

#include "controller.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::controller {

void announce_version(App& app) {
  const std::string& version = app.options.version;
  auto [changed, notify] = app.shared().with_state([&](AppState& state) {
    // A first start records the version silently, as there is no earlier one to compare with.
    if (!state.seen_version) {
      state.seen_version = version;
      state.announced_version = version;
      return std::pair(true, false);
    }
    if (*state.seen_version == version || state.announced_version == version)
      return std::pair(false, false);
    // Marked before the notification is shown, so a failed one is not repeated for this version.
    // seen_version keeps its old value, which leaves the release notes pending.
    state.announced_version = version;
    return std::pair(true, true);
  });
  if (changed)
    save_state(app);
  if (!notify)
    return;
  namespace i18n = swaylet_core::i18n;
  const auto language = i18n::from_locale(current_language(app));
  const std::pair<std::string_view, std::string_view> arguments[] = {{"version", version}};
  auto shown = app.desktop.notify(i18n::format(language, "notify.updated", arguments),
                                  i18n::text(language, "notify.updatedBody"));
  if (!shown)
    std::cerr << "[swaylet] could not show a notification: " << shown.error() << "\n";
}

}  // namespace swaylet_desktop::controller

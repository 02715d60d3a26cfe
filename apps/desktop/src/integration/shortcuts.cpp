/*
 * Turns a pressed global key into an action on the app. The accelerator is looked up in a table
 * shared under a mutex, and the action found is posted to the desktop's loop, where
 * run_shortcut_action carries it out and refreshes the tray. The alarm key reaches the clock and
 * the bubble through a set of services, so a caller can supply its own.
 */
#include "integration/shortcuts.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "buddy/buddy.hpp"
#include "clock/clock_charm.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "integration/quick_add.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::shortcuts {

namespace i18n = swaylet_core::i18n;

// The whole table is replaced under the lock, so a lookup sees either the old set or the new one,
// never a mixture.
void set_registered(controller::App& app,
                    std::vector<std::pair<std::string, ShortcutAction>> entries) {
  std::lock_guard lock(app.shortcut_map.mutex);
  app.shortcut_map.entries = std::move(entries);
}

void on_global_shortcut(controller::App& app, std::string_view accelerator, KeyState state) {
  // Releases are ignored, so holding and letting go of a key doesn't run its action a second time.
  if (state != KeyState::pressed)
    return;
  // Copied out so that the lock is free again before posting. The closure holds the action by
  // value but the app by reference, so the app must outlive it.
  std::optional<ShortcutAction> action;
  {
    std::lock_guard lock(app.shortcut_map.mutex);
    const auto& entries = app.shortcut_map.entries;
    // The first entry with exactly this text wins; a later duplicate would not be reached.
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& entry) { return entry.first == accelerator; });
    if (found != entries.end())
      action = found->second;
  }
  if (!action)
    return;
  (void)app.desktop.post([&app, chosen = *action] { run_shortcut_action(app, chosen); });
}

namespace {

bool hangs_clock_charm(controller::App& app) {
  if (!app.overlay.installed())
    return false;
  auto id = app.overlay.charm_id();
  if (!id)
    return false;
  // A charm that fails to load counts as having no clock face.
  auto charm = app.charms.load(*id);
  return charm && charm->clock_face;
}

void clock_alarm(controller::App& app, const AlarmKeyServices& services) {
  const clock_charm::AlarmState alarm = services.alarm_state();
  // Comes before the look at the charm, so a ringing or snoozed alarm can be stopped whichever
  // charm hangs.
  if (alarm.ringing || alarm.snoozed) {
    services.clock_action(app, "stop");
    return;
  }
  if (hangs_clock_charm(app)) {
    services.clock_action(app, "settings");
    return;
  }
  // No clock charm hangs at this point, so the key answers with a 15-second bubble saying one is
  // needed, or with nothing if there is no place to anchor it.
  auto point = controller::charm_screen_point(app);
  if (!point)
    return;
  swaylet_core::manifest::CharmMessage message;
  message.text = i18n::text(i18n::Language::en, "clock.needTitle");
  message.note = i18n::text(i18n::Language::en, "clock.need");
  services.bubble.show(app, saying::anchor_at(*point), message, std::nullopt, std::nullopt,
                       std::nullopt, std::chrono::seconds(15));
}

}  // namespace

AlarmKeyServices app_alarm_key_services() {
  return AlarmKeyServices{clock_charm::alarm_state, clock_charm::action, saying::app_bubble()};
}

void run_shortcut_action(controller::App& app, ShortcutAction action,
                         const AlarmKeyServices& services) {
  switch (action) {
    case ShortcutAction::toggle_charm:
      // Without an installed overlay there is nothing to toggle. The automatic hiding is cleared
      // before the visibility is read and reversed.
      if (app.overlay.installed()) {
        app.overlay.clear_auto_hide();
        app.overlay.set_visible(!app.overlay.visible());
      }
      break;
    case ShortcutAction::perform_ritual:
      // A hidden charm performs no ritual; the key does not bring it into view.
      if (app.overlay.installed() && app.overlay.visible())
        app.overlay.perform_ritual();
      break;
    case ShortcutAction::next_charm:
      controller::cycle_charm(app, 1);
      break;
    case ShortcutAction::previous_charm:
      controller::cycle_charm(app, -1);
      break;
    case ShortcutAction::add_reminder:
      // The box asks for the focus with the time of the key press itself.
      buddy::open_quick_add(app, app.desktop.key_press_time());
      break;
    case ShortcutAction::clock_alarm:
      clock_alarm(app, services);
      break;
  }
  // Reached after every action, including those that found nothing to do.
  controller::refresh_tray(app);
}

}  // namespace swaylet_desktop::shortcuts

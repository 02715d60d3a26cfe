/*
 * Puts a preferences record into effect and builds the settings reply. Applying works on a
 * sanitized copy: the visible effects are posted to the desktop, shortcuts and launch at login are
 * set directly, and then the record goes into the shared state and on to a save. Shortcut failures
 * are kept in the shared state too, where the settings reply picks them up. The state lock is held
 * just for short steps, because saving takes it again for its snapshot.
 */
#include "app/preferences.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "controller.hpp"
#include "integration/menu.hpp"
#include "integration/shortcuts.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;

namespace {

constexpr std::string_view kProtectedWindows[] = {"saying",    "clock-card", "buddy",
                                                  "countdown", "scoreboard", "quick-add"};

// Runs inside the task that apply_preferences posts. A window that does not exist is skipped, and
// a failed resize is logged without undoing the preferences already handed to the overlay.
void apply_effects(App& app, const Preferences& record, float size_scale, float cord_scale) {
  for (std::string_view label : kProtectedWindows) {
    if (app.desktop.has_window(label))
      app.desktop.set_content_protection(label, record.hide_from_capture);
  }
  app.overlay.set_preferences(record);
  if (auto resized = app.overlay.set_scale(size_scale, cord_scale); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
}

}  // namespace

ShortcutErrors apply_preferences(App& app, const Preferences& preferences) {
  Preferences sanitized = preferences.sanitized();
  // The comparison needs the old language, so it has to come before the new record replaces it in
  // the state further down.
  auto [language_changed, legacy_size] = app.shared().with_state([&](AppState& state) {
    return std::pair(sanitized.language != state.preferences.language, state.size);
  });
  float size_scale = effective_size_scale(sanitized, legacy_size);
  float cord_scale = effective_cord_scale(sanitized.cord_scale);
  (void)app.desktop.post([&app, sanitized, size_scale, cord_scale] {
    // The record and the scales are captured by value, so the task stays valid even when it runs
    // after this function has returned.
    apply_effects(app, sanitized, size_scale, cord_scale);
  });

  // Starts again from no hot keys, so one that was changed or cleared does not stay active beside
  // the new ones.
  app.desktop.unregister_all_hot_keys();
  auto duplicates = sanitized.shortcuts.duplicates();
  ShortcutErrors errors;
  std::vector<std::pair<std::string, shortcuts::ShortcutAction>> registered;
  for (std::size_t action = 0; action < swaylet_core::settings::Shortcuts::count; ++action) {
    std::string accelerator(swaylet_core::text::trim(sanitized.shortcuts[action]));
    std::string key(swaylet_core::settings::Shortcuts::keys[action]);
    if (accelerator.empty())
      continue;
    // A shortcut reported as a duplicate is not offered to the desktop at all; its action key gets
    // "duplicate" and the loop goes on with the next action.
    if (std::find(duplicates.begin(), duplicates.end(), action) != duplicates.end()) {
      errors[key] = "duplicate";
      continue;
    }
    auto outcome = app.desktop.register_hot_key(accelerator);
    if (outcome) {
      // The cast relies on ShortcutAction numbering its actions in the same order as
      // Shortcuts::keys.
      registered.emplace_back(accelerator, static_cast<shortcuts::ShortcutAction>(action));
    } else {
      errors[key] = outcome.error() == HotKeyError::invalid ? "invalid" : "taken";
    }
  }
  shortcuts::set_registered(app, std::move(registered));

  bool wanted = sanitized.launch_at_login;
  // When the present setting cannot be read, wanting it on still tries to set it, while wanting it
  // off leaves it alone. A default-constructed `changed` counts as success, so doing nothing logs
  // nothing.
  auto enabled = app.desktop.launch_at_login_enabled();
  std::expected<void, std::string> changed;
  if (enabled) {
    if (wanted != *enabled)
      changed = app.desktop.set_launch_at_login(wanted);
  } else if (wanted) {
    changed = app.desktop.set_launch_at_login(true);
  }
  if (!changed)
    std::cerr << "[swaylet] could not change launch at login: " << changed.error() << "\n";

  // Must come before save_state, which writes a snapshot of this very state.
  app.shared().with_state([&](AppState& state) { state.preferences = sanitized; });
  app.shared().set_shortcut_errors(errors);
  save_state(app);
  if (language_changed) {
    (void)app.desktop.post([&app] {
      // Posted after the record is stored, so whatever reads the state from here finds the new
      // preferences.
      refresh_tray(app);
      app.desktop.emit("language-changed", "en");
    });
  }
  return errors;
}

// Fields not listed here come from the page, so a new field that the application itself keeps up
// to date has to be added to this list.
Preferences with_current_bookkeeping(Preferences incoming, const Preferences& current) {
  incoming.step_aside_tip_shown = current.step_aside_tip_shown;
  incoming.clock_tip_shown = current.clock_tip_shown;
  incoming.banner_closes = current.banner_closes;
  incoming.news_read = current.news_read;
  incoming.news_notified = current.news_notified;
  incoming.news_notified_day = current.news_notified_day;
  incoming.lucky_day = current.lucky_day;
  return incoming;
}

json::Value settings_snapshot(App& app) {
  using json::Member;
  // One copy serves the preferences and the size, so the two agree with each other; the shortcut
  // errors have their own lock and are fetched separately.
  AppState state = app.shared().snapshot();
  float scale = effective_size_scale(state.preferences, state.size);
  namespace i18n = swaylet_core::i18n;
  // Native texts are looked up in English in this version.
  constexpr auto kLanguage = i18n::Language::en;
  json::Array sizes;
  for (std::string_view key : {"small", "medium", "large", "extra-large"}) {
    sizes.push_back(
        json::Object{Member{"key", {}, key},
                     Member{"label", {}, i18n::text(kLanguage, fmt::format("size.{}", key))}});
  }
  json::Object errors;
  for (const auto& [key, code] : app.shared().shortcut_errors())
    errors.push_back(Member{key, {}, code});
  return json::Object{
      Member{"preferences", {}, swaylet_core::settings::to_json(state.preferences)},
      Member{"size", {}, nearest_size_key(scale)},
      Member{"sizes", {}, std::move(sizes)},
      Member{"systemReducedMotion", {}, app.desktop.system_reduces_motion()},
      Member{"shortcutErrors", {}, std::move(errors)},
      Member{"version", {}, app.options.version},
      Member{"updateStatus", {}, updates::to_json(updates::UpdateStatus{})},
      Member{"language", {}, "en"},
      Member{"systemLanguage", {}, system_language(app)},
      Member{
          "languages", {}, json::Array{json::Array{"en", i18n::text(kLanguage, "language.name")}}},
  };
}

}  // namespace swaylet_desktop::controller

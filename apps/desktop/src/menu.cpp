/*
 * Builds the tray menu from the application's current state and runs the action behind a menu id.
 * menu_entries gathers the inputs and menu_builder turns them into entries, which update_tray_menu
 * hands to the desktop. run_menu_action ends in refresh_tray for every id but "quit", so the menu
 * follows what the action changed.
 */
#include "menu.hpp"

#include <iostream>

#include "controller.hpp"
#include "menu_builder.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/i18n.hpp"
#include "updates.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::MenuEntry;

// Until the app is ready, the state keeps its default values and the menu is built from those.
std::vector<MenuEntry> menu_entries(App& app) {
  menu_builder::Inputs in;
  if (app.ready())
    in.state = app.shared().snapshot();
  in.overlay.installed = app.overlay.installed();
  // The overlay's details are read only once it is installed; otherwise those inputs keep their
  // defaults.
  if (in.overlay.installed) {
    in.overlay.visible = app.overlay.visible();
    in.overlay.charm_id = app.overlay.charm_id();
    in.overlay.chosen_display = app.overlay.current_display();
    // The overlay shows the emoji the state keeps.
    in.overlay.emoji = in.state.emoji;
  }
  // The charm timer and the desk buddy do not exist yet: no submenus for them.
  in.on_main_thread = app.desktop.on_main_thread();
  // Displays are queried on the main thread only; a call from another thread leaves the list at
  // its default.
  if (in.on_main_thread)
    in.displays = app.desktop.displays();
  if (auto newer = updates::catalog_new_version())
    in.newer_version = newer->version;
  // The name is looked up in English whatever the user's language. An id that app.charms cannot
  // load yields no name.
  in.charm_name = [&app](std::string_view id) -> std::optional<std::string> {
    if (!app.charms.load || !app.charms.load(id))
      return std::nullopt;
    auto loaded = swaylet_core::builtin::load_charm(id);
    if (!loaded)
      return std::nullopt;
    return std::string(loaded->manifest.localized(swaylet_core::i18n::Language::en).name);
  };
  return menu_builder::build(in);
}

std::expected<void, std::string> update_tray_menu(App& app) {
  // Having no status icon counts as success, and no entries are built.
  if (!app.desktop.has_status_icon())
    return {};
  return app.desktop.set_status_menu(menu_entries(app));
}

// A failed menu update is only logged; "charms-changed" is emitted either way.
void refresh_tray(App& app) {
  if (auto updated = update_tray_menu(app); !updated)
    std::cerr << "[swaylet] could not update tray menu: " << updated.error() << "\n";
  app.desktop.emit("charms-changed", nullptr);
}

void run_menu_action(App& app, std::string_view id) {
  // Quitting returns early, so the menu is not rebuilt after the exit request.
  if (id == "quit") {
    app.desktop.request_exit(0);
    return;
  }
  if (id == "show") {
    if (app.overlay.installed()) {
      app.overlay.clear_auto_hide();
      app.overlay.set_visible(!app.overlay.visible());
    }
  } else if (id == "open" || id == "gallery") {
    show_main_window(app, "gallery");
  } else if (id == "next" || id == "previous") {
    cycle_charm(app, id == "next" ? 1 : -1);
  } else if (id == "favorites") {
    show_main_window(app, "favorites");
  } else if (id == "settings") {
    show_main_window(app, "appearance");
  } else if (id == "about") {
    show_main_window(app, "about");
  } else if (id == "rotate:settings") {
    show_main_window(app, "timer");
  } else if (id == "buddy:settings") {
    show_main_window(app, "buddy");
  } else if (id.starts_with("charm:")) {
    // Dropping the six characters of "charm:" turns "charm:cat" into "cat". The charm is applied
    // only if the selection succeeds.
    if (select_charm(app, std::string(id.substr(6))))
      apply_current_charm(app);
  }
  // Every other id (status lines, "check-updates", actions still to come)
  // only refreshes the menu.
  refresh_tray(app);
}

void show_main_window(App& app, std::string_view page) {
  app.desktop.show_main_window(page);
}

void on_second_instance(App& app, const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() > 6 && arg.starts_with("swaylet"))
      return;
  }
  show_main_window(app, "appearance");
}

// The tips and the daily news notice come with their own features.
void notices_tick(App&) {}

}  // namespace swaylet_desktop::controller

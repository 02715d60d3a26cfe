#include "menu.hpp"

#include <iostream>

#include "controller.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::MenuEntry;

std::vector<MenuEntry> menu_entries(App& app) {
  bool shown = app.overlay.installed() && app.overlay.visible();
  return {
      MenuEntry::item("show", shown ? "Hide charm" : "Show charm"),
      MenuEntry::separator(),
      MenuEntry::item("open", "Open Swaylet…"),
      MenuEntry::separator(),
      MenuEntry::item("quit", "Quit Swaylet"),
  };
}

std::expected<void, std::string> update_tray_menu(App& app) {
  if (!app.desktop.has_status_icon())
    return {};
  return app.desktop.set_status_menu(menu_entries(app));
}

void refresh_tray(App& app) {
  if (auto updated = update_tray_menu(app); !updated)
    std::cerr << "[swaylet] could not update tray menu: " << updated.error() << "\n";
  app.desktop.emit("charms-changed", nullptr);
}

void run_menu_action(App& app, std::string_view id) {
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
  } else {
    return;
  }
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

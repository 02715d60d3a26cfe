/*
 * Gathers what the menu needs to know, carries out the action behind a chosen entry, and opens or
 * reuses the main window. menu_entries copies the state, overlay, timer and buddy facts into plain
 * inputs and leaves the layout to menu_builder::build. run_menu_action matches the id of an entry,
 * or of a link's command, and as a rule ends in refresh_tray, which rebuilds the menu and tells
 * the views. The list of displays is read on the main thread only, so both the menu and the
 * window's placement have a way to do without it.
 */
#include "integration/menu.hpp"

#include <iostream>

#include "buddy/buddy.hpp"
#include "catalogue/charm_catalog.hpp"
#include "catalogue/gallery.hpp"
#include "catalogue/updates.hpp"
#include "catalogue/versions.hpp"
#include "controller.hpp"
#include "integration/menu_builder.hpp"
#include "integration/quick_add.hpp"
#include "integration/window_fit.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/i18n.hpp"
#include "timer/rotation.hpp"

namespace swaylet_desktop::controller {

using swaylet_core::MenuEntry;

std::vector<MenuEntry> menu_entries(App& app) {
  menu_builder::Inputs in;
  // Until the app is ready the state keeps its default values, and the menu is built from those.
  if (app.ready())
    in.state = app.shared().snapshot();
  // Must follow the snapshot, since it filters the favourites the snapshot brought.
  in.favorites = gallery::usable_favorites(in.state.favorites, app.charms);
  in.overlay.installed = app.overlay.installed();
  if (in.overlay.installed) {
    in.overlay.visible = app.overlay.visible();
    in.overlay.charm_id = app.overlay.charm_id();
    in.overlay.chosen_display = app.overlay.current_display();
    // The overlay shows the emoji the state keeps.
    in.overlay.emoji = in.state.emoji;
  }
  // A timer or buddy without a status leaves its input empty, and build then leaves out that
  // submenu.
  if (auto timer = rotation_status(app))
    in.timer = menu_builder::TimerStatus{timer->pack_name, timer->paused};
  in.buddy = buddy::menu_state(app);
  in.on_main_thread = app.desktop.on_main_thread();
  // Off the main thread the list stays empty. The flag goes along so that build can tell "not
  // readable here" from "no displays".
  if (in.on_main_thread)
    in.displays = app.desktop.displays();
  if (auto newer = updates::catalog_new_version(app.options.version))
    in.newer_version = newer->version;
  // The app's own loader must accept the charm before its English name is read from the built-in
  // manifest. With no loader set, no favourite gets a name and the menu offers none. The lambda
  // holds app by reference, which is enough because build uses it before this function returns.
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

// Having no icon counts as success and is tested first, so the entries are not gathered for
// nothing.
std::expected<void, std::string> update_tray_menu(App& app) {
  if (!app.desktop.has_status_icon())
    return {};
  return app.desktop.set_status_menu(menu_entries(app));
}

// A failed menu update is printed and goes no further; the views are still told, since the charms
// may have changed all the same.
void refresh_tray(App& app) {
  if (auto updated = update_tray_menu(app); !updated)
    std::cerr << "[swaylet] could not update tray menu: " << updated.error() << "\n";
  app.desktop.emit("charms-changed", nullptr);
}

// Branches that fall through share the refresh at the end. An id handled by a branch that returns
// early gets no refresh from here, so a new branch should return only when it refreshes by itself
// or the app is closing.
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
  } else if (id == "ritual") {
    // A hidden charm stays hidden: the ritual is for a charm in sight.
    if (app.overlay.installed() && app.overlay.visible())
      app.overlay.perform_ritual();
  } else if (id == "open" || id == "gallery") {
    charm_catalog::show_gallery(app);
  } else if (id == "next" || id == "previous") {
    // The menu offers no entry with these ids; they come from the link commands, with 1 as the
    // step forward and -1 as the step back.
    cycle_charm(app, id == "next" ? 1 : -1);
  } else if (id == "favorites") {
    show_main_window(app, "favorites");
  } else if (id == "settings") {
    show_main_window(app, "appearance");
  } else if (id == "about") {
    show_main_window(app, "about");
  } else if (id == "rotate:next") {
    // Moving on refreshes the menu itself.
    rotate_next(app, true);
    return;
  } else if (id == "rotate:pause" || id == "rotate:resume") {
    set_rotation_paused(app, id == "rotate:pause");
  } else if (id == "rotate:stop") {
    stop_rotation(app);
  } else if (id == "rotate:settings") {
    show_main_window(app, "timer");
  } else if (id == "buddy:add") {
    buddy::open_quick_add(app);
  } else if (id == "buddy:call") {
    // The buddy tells of its own troubles; the menu has no place for them.
    (void)buddy::call(app);
  } else if (id == "buddy:pause-hour") {
    buddy::pause(app, buddy::PauseLength::hour);
  } else if (id == "buddy:pause-today") {
    buddy::pause(app, buddy::PauseLength::rest_of_today);
  } else if (id == "buddy:resume") {
    buddy::resume(app);
  } else if (id == "buddy:settings") {
    show_main_window(app, "buddy");
  } else if (id == "update:open-page") {
    if (auto opened = versions::open_download_page(app); !opened)
      std::cerr << "[swaylet] " << opened.error() << "\n";
  } else if (id == "install-update") {
    versions::install_pending(app);
  } else if (id.starts_with("charm:")) {
    // Drops the 6 characters of "charm:", so "charm:emoji" selects "emoji". The overlay is updated
    // only when the selection succeeds.
    if (select_charm(app, std::string(id.substr(6))))
      apply_current_charm(app);
  } else if (id.starts_with("display:") && id.size() > 8) {
    // "display:" alone names no display and is ignored.
    const std::string_view display = id.substr(8);
    // "display:primary" stores no choice at all, so the charm goes on following whichever display
    // is primary; any other text is kept as that display's id.
    app.overlay.set_display(display == "primary" ? std::nullopt
                                                 : std::optional<std::string>(display));
  }
  // Every other id ("status", "check-updates": no update feed is configured)
  // only refreshes the menu.
  refresh_tray(app);
}

namespace {

constexpr std::string_view kMainWindow = "main";

// The display the charm hangs on (the primary one when its own is gone);
// the list is read on the main thread only.
std::optional<swaylet_core::display::DisplayInfo> charm_display(App& app) {
  if (!app.desktop.on_main_thread())
    return std::nullopt;
  const auto displays = app.desktop.displays();
  swaylet_core::display::Placement placement;
  placement.display = app.overlay.current_display();
  // The result points into the local list, so the display is copied out before the list goes.
  const auto* display = swaylet_core::display::resolve(displays, placement);
  if (!display)
    return std::nullopt;
  return *display;
}

}  // namespace

// Reuses the window when there is one and otherwise builds it at the page asked for. Both ways end
// by presenting it, unless building fails.
void show_main_window(App& app, std::string_view page) {
  if (app.desktop.has_window(kMainWindow)) {
    // The open view changes page itself, without a reload.
    app.desktop.emit_to(kMainWindow, "navigate", std::string(page));
    app.desktop.present_window(kMainWindow);
    return;
  }
  WindowRequest request;
  request.label = std::string(kMainWindow);
  // The page name goes into the query as it is, so it has to be a plain word such as "timer" or
  // "buddy".
  request.address = "index.html?page=" + std::string(page);
  request.title = "Swaylet";
  // These default sizes hold only while no display is known; the fit below replaces them all.
  request.width = static_cast<int>(window_fit::kDefaultWidth);
  request.height = static_cast<int>(window_fit::kDefaultHeight);
  request.min_width = static_cast<int>(window_fit::kMinWidth);
  request.min_height = static_cast<int>(window_fit::kMinHeight);
  request.maximizable = false;
  // Kept until after the window is built, where its absence calls for a second try at fitting.
  const auto display = charm_display(app);
  if (display) {
    const window_fit::LogicalFit fit = window_fit::fit_logical(*display);
    request.width = static_cast<int>(fit.width);
    request.height = static_cast<int>(fit.height);
    request.min_width = static_cast<int>(fit.min_width);
    request.min_height = static_cast<int>(fit.min_height);
    request.position = {static_cast<int>(fit.x), static_cast<int>(fit.y)};
  }
  if (auto built = app.desktop.create_window(request); !built) {
    std::cerr << "[swaylet] could not open " << kMainWindow << ": " << built.error() << "\n";
    return;
  }
  if (!display) {
    // The displays may be known now; fit the built window in pixels, its
    // frame included.
    if (const auto later = charm_display(app)) {
      // Comes after creation because the frame's allowance is asked of the existing window.
      app.desktop.set_window_pixels(
          kMainWindow, window_fit::fit_physical(*later, app.desktop.frame_allowance(kMainWindow)));
    }
  }
  app.desktop.present_window(kMainWindow);
}

}  // namespace swaylet_desktop::controller

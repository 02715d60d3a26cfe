#include "swaylet_platform/x11/menu.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <variant>

namespace swaylet_platform::x11::menu {

namespace {

using swaylet_core::MenuEntry;

using Select = std::function<void(const std::string&)>;

struct ItemTarget {
  std::shared_ptr<Select> select;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  // The handler may rebuild the menu (destroying this item): copy first.
  const std::shared_ptr<Select> select = target->select;
  const std::string id = target->id;
  if (select && *select)
    (*select)(id);
}

void add_entries(GtkMenuShell* menu, const std::vector<MenuEntry>& entries,
                 const std::shared_ptr<Select>& select) {
  for (const MenuEntry& entry : entries) {
    GtkWidget* widget = nullptr;
    if (const auto* item = std::get_if<MenuEntry::Item>(&entry.value)) {
      // Plain labels: a title is shown as written, underscores included.
      if (item->checked) {
        widget = gtk_check_menu_item_new_with_label(item->title.c_str());
        // Set before the handler is connected: setting the state emits "activate".
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item->checked);
      } else {
        widget = gtk_menu_item_new_with_label(item->title.c_str());
      }
      gtk_widget_set_sensitive(widget, item->enabled);
      if (item->enabled) {
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_item_activate), new ItemTarget{select, item->id},
            [](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); },
            GConnectFlags(0));
      }
    } else if (std::holds_alternative<MenuEntry::Separator>(entry.value)) {
      widget = gtk_separator_menu_item_new();
    } else {
      const auto& submenu = std::get<MenuEntry::Submenu>(entry.value);
      widget = gtk_menu_item_new_with_label(submenu.title.c_str());
      GtkWidget* child = gtk_menu_new();
      add_entries(GTK_MENU_SHELL(child), submenu.entries, select);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), child);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(menu, widget);
  }
}

// One open pop-up: what was chosen, and whether it has closed.
struct MenuRun {
  std::optional<std::string> chosen;
  bool closed = false;
};

void on_menu_deactivate(GtkMenuShell*, gpointer data) {
  static_cast<MenuRun*>(data)->closed = true;
}

// GTK grabs the pointer and keyboard for a pop-up on the device of the event
// that opened it; the overlay opens the menu from its timer, not from an
// event, so a stand-in press of the right button on the pointer is made.
// It carries the time of the last press the display saw (the one that asked
// for the menu): GTK keeps the menu open on a release of that button within
// a moment of its press, and a hand's click lets go only after the menu is up.
GdkEvent* stand_in_trigger(GdkWindow* root) {
  GdkDisplay* display = gdk_window_get_display(root);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr)
    return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(root));
  event->button.time =
      GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : GDK_CURRENT_TIME;
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(event, pointer);
  return event;
}

}  // namespace

void* build_gtk_menu(const std::vector<MenuEntry>& entries,
                     std::function<void(const std::string&)> on_select) {
  GtkWidget* menu = gtk_menu_new();
  add_entries(GTK_MENU_SHELL(menu), entries, std::make_shared<Select>(std::move(on_select)));
  return menu;
}

std::optional<std::string> show(const std::vector<MenuEntry>& entries, const MenuAnchor& anchor) {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr || entries.empty())
    return std::nullopt;

  MenuRun run;
  auto* menu = static_cast<GtkWidget*>(
      build_gtk_menu(entries, [&run](const std::string& id) { run.chosen = id; }));
  g_object_ref_sink(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_menu_deactivate), &run);
  gtk_widget_show_all(menu);

  // A one-pixel rectangle at the chosen point: opening to the right puts the
  // menu's top-left corner on it, opening to the left its top-right corner.
  const Point at = anchor.open_right ? anchor.right : anchor.left;
  GdkRectangle rect{static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)), 1, 1};
  GdkEvent* trigger = stand_in_trigger(root);
  gtk_menu_popup_at_rect(GTK_MENU(menu), root, &rect, GDK_GRAVITY_NORTH_WEST,
                         anchor.open_right ? GDK_GRAVITY_NORTH_WEST : GDK_GRAVITY_NORTH_EAST,
                         trigger);
  if (trigger != nullptr)
    gdk_event_free(trigger);

  // A menu that could not take the pointer is closed at once; otherwise wait
  // for the user. An item's "activate" comes right after "deactivate", in the
  // same event, so the choice is in place when the loop ends.
  if (!gtk_widget_get_visible(menu))
    run.closed = true;
  while (!run.closed)
    g_main_context_iteration(nullptr, TRUE);

  g_signal_handlers_disconnect_by_data(menu, &run);
  gtk_widget_destroy(menu);
  g_object_unref(menu);

  return run.chosen;
}

}  // namespace swaylet_platform::x11::menu

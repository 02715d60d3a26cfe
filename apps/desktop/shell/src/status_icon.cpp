#include "swaylet_shell/status_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace swaylet_shell {
namespace {

using Select = std::function<void(const std::string&)>;

struct ItemTarget {
  std::shared_ptr<Select> select;
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* target = static_cast<ItemTarget*>(data);
  // The handler may rebuild the menu (destroying this item): copy first.
  auto select = target->select;
  std::string id = target->id;
  if (select && *select)
    (*select)(id);
}

void fill(GtkMenuShell* menu, const std::vector<swaylet_core::MenuEntry>& entries,
          const std::shared_ptr<Select>& select) {
  for (const swaylet_core::MenuEntry& entry : entries) {
    GtkWidget* widget = nullptr;
    if (const auto* item = std::get_if<swaylet_core::MenuEntry::Item>(&entry.value)) {
      if (item->checked.has_value()) {
        widget = gtk_check_menu_item_new_with_label(item->title.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item->checked);
      } else {
        widget = gtk_menu_item_new_with_label(item->title.c_str());
      }
      gtk_widget_set_sensitive(widget, item->enabled);
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(on_activate), new ItemTarget{select, item->id},
          [](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); },
          GConnectFlags(0));
    } else if (std::holds_alternative<swaylet_core::MenuEntry::Separator>(entry.value)) {
      widget = gtk_separator_menu_item_new();
    } else {
      const auto& submenu = std::get<swaylet_core::MenuEntry::Submenu>(entry.value);
      widget = gtk_menu_item_new_with_label(submenu.title.c_str());
      GtkWidget* inner = gtk_menu_new();
      fill(GTK_MENU_SHELL(inner), submenu.entries, select);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), inner);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(menu, widget);
  }
}

}  // namespace

void* build_gtk_menu(const std::vector<swaylet_core::MenuEntry>& entries,
                     std::function<void(const std::string&)> on_select) {
  GtkWidget* menu = gtk_menu_new();
  fill(GTK_MENU_SHELL(menu), entries, std::make_shared<Select>(std::move(on_select)));
  return menu;
}

struct StatusIcon::Impl {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  OnSelect on_select;
};

StatusIcon::StatusIcon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StatusIcon::~StatusIcon() {
  if (impl_->menu)
    g_object_unref(impl_->menu);
  if (impl_->indicator)
    g_object_unref(impl_->indicator);
}

std::expected<std::unique_ptr<StatusIcon>, std::string> StatusIcon::create(
    const std::string& id, const WindowIcon& icon, const std::filesystem::path& icon_dir,
    OnSelect on_select) {
  std::error_code error;
  std::filesystem::create_directories(icon_dir, error);
  if (error)
    return std::unexpected("cannot create " + icon_dir.string() + ": " + error.message());
  std::string icon_name = id + "-status";
  std::filesystem::path icon_path = icon_dir / (icon_name + ".png");
  GBytes* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                                kWindowIconSize, kWindowIconSize * 4);
  g_bytes_unref(bytes);
  GError* save_error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, icon_path.c_str(), "png", &save_error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string why = save_error ? save_error->message : "unknown error";
    g_clear_error(&save_error);
    return std::unexpected("cannot write the status icon: " + why);
  }
  auto impl = std::make_unique<Impl>();
  impl->on_select = std::move(on_select);
  impl->indicator = app_indicator_new_with_path(
      id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
  if (!impl->indicator)
    return std::unexpected(std::string("cannot create the status icon"));
  app_indicator_set_title(impl->indicator, "Swaylet");
  app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
  std::unique_ptr<StatusIcon> status(new StatusIcon(std::move(impl)));
  if (auto ready = status->set_menu({}); !ready)
    return std::unexpected(ready.error());
  return status;
}

std::expected<void, std::string> StatusIcon::set_menu(
    const std::vector<swaylet_core::MenuEntry>& entries) {
  OnSelect* select = &impl_->on_select;
  auto* menu = static_cast<GtkWidget*>(build_gtk_menu(entries, [select](const std::string& id) {
    if (*select)
      (*select)(id);
  }));
  g_object_ref_sink(menu);
  app_indicator_set_menu(impl_->indicator, GTK_MENU(menu));
  if (impl_->menu)
    g_object_unref(impl_->menu);
  impl_->menu = menu;
  return {};
}

void StatusIcon::set_tooltip(const std::string& text) {
  app_indicator_set_title(impl_->indicator, text.c_str());
}

}  // namespace swaylet_shell

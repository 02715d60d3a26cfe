/*
 * Puts an icon with a menu into the desktop's tray through an AppIndicator. The indicator takes
 * its picture by name from a folder, so create writes the pixels there as a PNG before it makes
 * the indicator, then installs an empty menu. Later set_menu calls replace that menu, and a chosen
 * entry reaches the callback kept in Impl.
 */
#include "swaylet_shell/status_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "swaylet_platform/x11/menu.hpp"

namespace swaylet_shell {
// Owns one reference to the indicator and one to the current menu; ~StatusIcon drops those that
// are set.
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
  // With the id demo the file is demo-status.png, while the indicator gets the name without the
  // extension.
  std::string icon_name = id + "-status";
  std::filesystem::path icon_path = icon_dir / (icon_name + ".png");
  GBytes* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                                kWindowIconSize, kWindowIconSize * 4);
  // The pixbuf keeps its own reference to the bytes.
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
  // Points into the heap-allocated Impl, so the address stays the same from one menu to the next.
  OnSelect* select = &impl_->on_select;
  auto* menu = static_cast<GtkWidget*>(
      swaylet_platform::x11::menu::build_gtk_menu(entries, [select](const std::string& id) {
        if (*select)
          (*select)(id);
      }));
  // Turns a new widget's floating reference into one we own. The old menu is released after the
  // indicator has switched to the new one.
  g_object_ref_sink(menu);
  app_indicator_set_menu(impl_->indicator, GTK_MENU(menu));
  if (impl_->menu)
    g_object_unref(impl_->menu);
  impl_->menu = menu;
  return {};
}

void StatusIcon::hide() {
  // A passive item leaves the tray; the host needs no main loop of ours to
  // learn it.
  app_indicator_set_status(impl_->indicator, APP_INDICATOR_STATUS_PASSIVE);
}

// AppIndicator has no tooltip call, so the text replaces the title that create set.
void StatusIcon::set_tooltip(const std::string& text) {
  app_indicator_set_title(impl_->indicator, text.c_str());
}

}  // namespace swaylet_shell

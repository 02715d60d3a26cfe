/*
 * Declares the desktop port's implementation on top of a running shell. The object borrows the
 * shell and owns the helpers for icon, keys, notifications and autostart, so each request goes
 * either to the shell or to one of these. The handlers and the hiding of the icon stand outside
 * the overridden methods, for the code that sets the program up and shuts it down.
 */
#pragma once

// The desktop as the running program has it: the shell's loop, views and
// windows, the status icon, global keys, notifications and launch at login.

#include <functional>
#include <memory>
#include <string>

#include "integration/desktop_port.hpp"
#include "swaylet_shell/desktop_entry.hpp"
#include "swaylet_shell/global_shortcuts.hpp"
#include "swaylet_shell/notifications.hpp"
#include "swaylet_shell/shell.hpp"
#include "swaylet_shell/status_icon.hpp"

namespace swaylet_desktop {

// The unique pointer to the icon makes the class impossible to copy, which suits callbacks that
// hold its address.
class ShellDesktop final : public DesktopPort {
 public:
  // `icon_dir` receives the status icon's picture.
  ShellDesktop(swaylet_shell::Shell& shell, std::filesystem::path icon_dir);

  // What a chosen status-menu item or pressed global key runs.
  void set_menu_handler(std::function<void(const std::string&)> handler);
  // Passed straight on to the shortcuts object; unlike the menu handler, no copy is kept here.
  void set_hot_key_handler(std::function<void(const std::string&)> handler);
  // Takes the status icon out of the tray (at quit).
  void hide_status_icon();

  bool on_main_thread() const override;
  // Answers whether the loop accepted the closure, not whether it has run.
  bool post(std::function<void()> closure) override;
  void emit(std::string_view event, const swaylet_core::json::Value& payload) override;
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
  std::expected<void, std::string> create_status_icon(
      const std::vector<swaylet_core::MenuEntry>& entries) override;
  bool has_status_icon() const override;
  // Does nothing and succeeds while there is no icon.
  std::expected<void, std::string> set_status_menu(
      const std::vector<swaylet_core::MenuEntry>& entries) override;
  void unregister_all_hot_keys() override;
  std::expected<void, HotKeyError> register_hot_key(std::string_view accelerator) override;
  std::optional<bool> launch_at_login_enabled() override;
  std::expected<void, std::string> set_launch_at_login(bool on) override;
  bool has_window(std::string_view label) const override;
  void set_content_protection(std::string_view label, bool on) override;
  void set_ignore_cursor_events(std::string_view label) override;
  // The window starts hidden; show_window or one of the present methods brings it up.
  std::expected<void, std::string> create_window(const WindowRequest& request) override;
  void emit_to(std::string_view label, std::string_view event,
               const swaylet_core::json::Value& payload) override;
  void present_window(std::string_view label) override;
  // Without a time the X server's current one is used.
  void present_window_at(std::string_view label, std::optional<std::uint32_t> x_time) override;
  std::optional<std::uint32_t> key_press_time() const override;
  void center_window(std::string_view label) override;
  // In logical units, unlike the outer rectangle and the move and resize methods, which use
  // desktop pixels. Mixing them goes wrong on a display with a scale other than 1.
  std::optional<double> inner_height(std::string_view label) const override;
  // None unless outer size, inner size and scale can all be read.
  std::optional<window_fit::FrameAllowance> frame_allowance(std::string_view label) override;
  void set_window_pixels(std::string_view label, const window_fit::PhysicalFit& fit) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  bool window_visible(std::string_view label) const override;
  // Takes desktop pixels and rounds down to whole GTK units, so at scale 2 an odd coordinate moves
  // by one pixel.
  void move_window(std::string_view label, std::int64_t x, std::int64_t y) override;
  void resize_window(std::string_view label, std::int64_t width, std::int64_t height) override;
  std::optional<PixelRect> window_outer_rect(std::string_view label) const override;
  std::optional<PixelPoint> pointer() const override;
  bool screen_composited() const override;
  void request_exit(int code) override;
  std::expected<void, std::string> open_address(std::string_view address) override;
  std::expected<void, std::string> reveal_file(const std::filesystem::path& path) override;
  bool system_reduces_motion() const override;
  std::string system_locale() const override;
  std::vector<swaylet_core::display::DisplayInfo> displays() const override;

 private:
  // GTK units are desktop pixels divided by this (one scale on X11).
  std::int64_t units_scale(std::string_view label) const;

  // Borrowed, not owned: it must outlive this object.
  swaylet_shell::Shell& shell_;
  std::filesystem::path icon_dir_;
  swaylet_shell::Notifier notifier_;
  swaylet_shell::GlobalShortcuts hot_keys_;
  swaylet_shell::Autostart autostart_;
  // Null until an icon has been created. Hiding the icon does not clear it.
  std::unique_ptr<swaylet_shell::StatusIcon> icon_;
  // May be empty; the icon's callback tests it before calling.
  std::function<void(const std::string&)> menu_handler_;
};

}  // namespace swaylet_desktop

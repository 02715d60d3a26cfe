#pragma once

// What the application asks of the desktop besides the overlay: the main
// thread, events to the views, notifications, the status-bar menu, global
// keys, launch at login, windows and system settings. The running program
// answers through the shell (shell_desktop); tests through a recording fake.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/window_fit.hpp"
#include "swaylet_core/display.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/menu_entry.hpp"

namespace swaylet_desktop {

enum class HotKeyError { invalid, taken };

// What the window manager is told a window is, before it first shows.
enum class WindowType { normal, utility, dock, notification, tooltip };

// A web-view window of the embedded interface to build. Sizes and place in
// logical points; it is built hidden, so it can be placed before it shows.
struct WindowRequest {
  std::string label;
  std::string address;  // "index.html?page=…"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<std::pair<int, int>> position;
  bool maximizable = true;
  bool minimizable = true;
  bool resizable = true;
  bool decorated = true;
  // An RGBA window whose web view is clear where the page draws nothing.
  bool transparent = false;
  // Covers and catches only what its page draws in the content boxes the
  // page reports, with or without a compositing manager.
  bool shaped = false;
  bool always_on_top = false;
  bool skip_taskbar = false;  // and the pager
  // Takes the focus when it first shows.
  bool focused = true;
  // False: never takes the keyboard focus, though clicks reach the page.
  bool focusable = true;
  bool sticky = false;  // on every workspace
  WindowType type = WindowType::normal;
};

// The small windows beside the charm (the saying bubble and clock card, the
// desk buddy's walker, the countdown tag, the scoreboard board): transparent
// and shaped to what their pages draw, undecorated, fixed in size, above
// other windows on every workspace, off the taskbar and pager, and never
// taking the focus, so the window the user works in keeps it. The same kind
// for all of them, set before the first map.
inline WindowRequest floating_window(std::string label, std::string address, int width,
                                     int height) {
  WindowRequest request;
  request.label = std::move(label);
  request.address = std::move(address);
  request.title = "Swaylet";
  request.width = width;
  request.height = height;
  request.maximizable = false;
  request.resizable = false;
  request.decorated = false;
  request.transparent = true;
  request.shaped = true;
  request.always_on_top = true;
  request.skip_taskbar = true;
  request.focused = false;
  request.focusable = false;
  request.sticky = true;
  request.type = WindowType::notification;
  return request;
}

// A rectangle and a point in desktop pixels: the space of the DisplayInfo
// frames, origin at the top left of the primary display, y downward.
struct PixelRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
struct PixelPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;

  virtual bool on_main_thread() const = 0;
  // Runs at once on the main thread, else queued; false once the loop has ended.
  virtual bool post(std::function<void()> closure) = 0;
  virtual void emit(std::string_view event, const swaylet_core::json::Value& payload) = 0;
  virtual std::expected<void, std::string> notify(std::string_view title,
                                                  std::string_view body) = 0;

  // Creates the status-bar icon "main" with its menu.
  virtual std::expected<void, std::string> create_status_icon(
      const std::vector<swaylet_core::MenuEntry>& entries) = 0;
  virtual bool has_status_icon() const = 0;
  virtual std::expected<void, std::string> set_status_menu(
      const std::vector<swaylet_core::MenuEntry>& entries) = 0;

  virtual void unregister_all_hot_keys() = 0;
  virtual std::expected<void, HotKeyError> register_hot_key(std::string_view accelerator) = 0;

  // None when the state cannot be read.
  virtual std::optional<bool> launch_at_login_enabled() = 0;
  virtual std::expected<void, std::string> set_launch_at_login(bool on) = 0;

  virtual bool has_window(std::string_view label) const = 0;
  virtual void set_content_protection(std::string_view label, bool on) = 0;
  // Lets every click on the window through to what lies below it.
  virtual void set_ignore_cursor_events(std::string_view label) = 0;
  virtual std::expected<void, std::string> create_window(const WindowRequest& request) = 0;
  virtual void emit_to(std::string_view label, std::string_view event,
                       const swaylet_core::json::Value& payload) = 0;
  // Unminimises it, shows it and gives it the focus.
  virtual void present_window(std::string_view label) = 0;
  // Shows it and gives it the focus as of `x_time`, the X time of the user's
  // action that opened it (window managers refuse the focus to a window that
  // comes without one); none: the X server's time now.
  virtual void present_window_at(std::string_view label, std::optional<std::uint32_t> x_time) = 0;
  // The X time of the latest press of a global shortcut; none before one.
  virtual std::optional<std::uint32_t> key_press_time() const = 0;
  // In the middle of the primary display.
  virtual void center_window(std::string_view label) = 0;
  // Its inner height in logical points; none when it cannot be read.
  virtual std::optional<double> inner_height(std::string_view label) const = 0;
  // Outer minus inner size in pixels; none when the window cannot tell.
  virtual std::optional<window_fit::FrameAllowance> frame_allowance(std::string_view label) = 0;
  // Least size, size and place in pixels; what the window refuses is left.
  virtual void set_window_pixels(std::string_view label, const window_fit::PhysicalFit& fit) = 0;
  // Shows it as it is, without giving it the focus; hides it. Nothing for a
  // label without a window.
  virtual void show_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  // False also for a label without a window.
  virtual bool window_visible(std::string_view label) const = 0;
  // Place and inner size in desktop pixels; the window takes the nearest
  // whole GTK units (pixels divided by the scale, rounded down).
  virtual void move_window(std::string_view label, std::int64_t x, std::int64_t y) = 0;
  virtual void resize_window(std::string_view label, std::int64_t width, std::int64_t height) = 0;
  // With the window manager's frame; none while it is not on the screen.
  virtual std::optional<PixelRect> window_outer_rect(std::string_view label) const = 0;
  // Where the pointer is; none when it cannot be read.
  virtual std::optional<PixelPoint> pointer() const = 0;
  // Whether a compositing manager runs: without one, clear pixels of a
  // transparent window show black.
  virtual bool screen_composited() const = 0;
  virtual void request_exit(int code) = 0;
  // Opens a web or mail address in the user's default program.
  virtual std::expected<void, std::string> open_address(std::string_view address) = 0;
  // Shows a saved file in the file manager.
  virtual std::expected<void, std::string> reveal_file(const std::filesystem::path& path) = 0;

  virtual bool system_reduces_motion() const = 0;
  // The locale as the system gives it ("en_IN.UTF-8"); empty when none.
  virtual std::string system_locale() const = 0;
  virtual std::vector<swaylet_core::display::DisplayInfo> displays() const = 0;
};

}  // namespace swaylet_desktop

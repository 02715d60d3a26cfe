#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_shell/app_context.hpp"
#include "swaylet_shell/commands.hpp"
#include "swaylet_shell/content_shape.hpp"
#include "swaylet_shell/main_loop.hpp"
#include "swaylet_shell/task_runner.hpp"

namespace swaylet_shell {

// Events the shell sends by itself to a view when its window gains or loses
// the keyboard focus (payload null).
inline constexpr std::string_view kWindowFocusEvent = "window-focus";
inline constexpr std::string_view kWindowBlurEvent = "window-blur";
// Sent by the shell to every view when a compositing manager comes or goes
// (payload true or false). A page reads the value at load from
// window.__SWAYLET_COMPOSITED__, which the shell keeps up to date: without a
// compositor a transparent window's clear pixels show black, so such a page
// draws an opaque ground instead.
inline constexpr std::string_view kScreenCompositedEvent = "screen-composited";

// What the window manager is told the window is, before it first shows.
enum class WindowType { normal, utility, dock, notification, tooltip };

struct WindowOptions {
  std::string label;
  std::string page = "index.html";  // of the embedded web interface
  std::string title = "Swaylet";
  int width = 800;  // logical pixels
  int height = 600;
  // The least size the user may shrink it to; 0: no limit.
  int min_width = 0;
  int min_height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool centered = false;
  // False: the user cannot resize it; set_size still does.
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool decorated = true;
  bool transparent = false;
  // Covers and catches only what its page draws inside the content boxes it
  // reports with "plugin:window|set_content_boxes" (the whole window until
  // then), with or without a compositing manager: see shaped_window.hpp.
  // Such a window is transparent; its page keeps a clear ground.
  bool shaped = false;
  bool always_on_top = false;
  bool skip_taskbar = false;  // and the pager
  bool visible = true;
  // Given the focus when it first shows (and by focus()).
  bool focused = true;
  // False: neither the window nor its web view ever takes the keyboard focus,
  // though clicks still reach the page.
  bool focusable = true;
  // On every workspace.
  bool sticky = false;
  WindowType type = WindowType::normal;
};

// Every window carries its label as its X window role (WM_WINDOW_ROLE), so
// tests and window rules can find it.

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A window's outer rectangle (with the window manager's frame), in GTK units
// from the top left of the screen.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A point on the screen in GTK units (desktop pixels divided by the scale).
struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
};

// The application handle: the context, the main loop, the task runner, the
// web-view windows with their bridge, and the command registry. Created and
// used on the main thread, except where a member says otherwise.
class Shell {
 public:
  // Needs init_desktop() first. Web data (local storage) lives in the
  // application's folder under the user's data folder.
  static std::expected<std::unique_ptr<Shell>, std::string> create(AppContext context);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const AppContext& context() const;
  MainLoop& loop();
  TaskRunner& tasks();
  // $XDG_DATA_HOME/<identifier>: where the application keeps its files.
  const std::filesystem::path& app_data_dir() const;

  // Application commands, taken by name before the invoke handler.
  void register_command(std::string name, InlineCommand command);
  void register_task(std::string name, TaskCommand command, TaskLane lane = TaskLane::normal);
  void set_invoke_handler(InvokeHandler handler);
  PluginRegistry& plugins();

  // Windows by label, created on demand and destroyed when closed.
  std::expected<void, std::string> create_window(const WindowOptions& options);
  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::expected<void, std::string> show(std::string_view label);
  std::expected<void, std::string> hide(std::string_view label);
  std::expected<void, std::string> focus(std::string_view label);
  // Raises it and asks for the focus as of the X time of the user's action.
  std::expected<void, std::string> present_at(std::string_view label, std::uint32_t x_time);
  // The X server's current time, read through the window (0 when it can't be).
  std::uint32_t x_server_time(std::string_view label) const;
  std::expected<void, std::string> close(std::string_view label);
  std::expected<void, std::string> center(std::string_view label);
  std::expected<bool, std::string> is_visible(std::string_view label) const;
  std::expected<void, std::string> set_size(std::string_view label, int width, int height);
  std::expected<void, std::string> set_position(std::string_view label, int x, int y);
  std::expected<void, std::string> set_min_size(std::string_view label, int width, int height);
  std::expected<WindowSize, std::string> inner_size(std::string_view label) const;
  // With the window manager's frame; an error while the window is not mapped.
  std::expected<WindowSize, std::string> outer_size(std::string_view label) const;
  std::expected<WindowRect, std::string> outer_rect(std::string_view label) const;
  std::expected<int, std::string> scale_factor(std::string_view label) const;
  std::expected<void, std::string> set_title(std::string_view label, std::string_view title);
  // Clicks pass through the window to what lies below.
  std::expected<void, std::string> set_ignore_cursor_events(std::string_view label, bool ignore);
  // The boxes of a shaped window's content, as its page reports them.
  std::expected<void, std::string> set_content_boxes(std::string_view label,
                                                     std::vector<content_shape::ContentBox> boxes);
  // X11 has no way to keep a window out of screen captures: this only keeps
  // the wish, so the setting reads back.
  std::expected<void, std::string> set_content_protection(std::string_view label, bool on);
  std::expected<std::string, std::string> current_url(std::string_view label) const;
  // The title the page itself declares.
  std::expected<std::string, std::string> page_title(std::string_view label) const;

  // The screen as a whole: GTK's scale (one for every display on X11), the
  // pointer, and whether a compositing manager runs. Main thread.
  int screen_scale() const;
  std::optional<ScreenPoint> pointer() const;
  bool is_composited() const;
  // Whether a transparent window's clear pixels show what lies beneath
  // without trails: the pages' flag. Main thread.
  bool clear_ground_shows_clean() const;

  // Events to every view, or to the views of one window. Any thread.
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view label, std::string_view event, const Json& payload);

  // The event loop (see MainLoop::run and request_exit).
  int run();
  bool request_exit(std::optional<int> code);

  struct Impl;

 private:
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend struct ShellTesting;
};

#ifdef SWAYLET_SHELL_TEST_DOORS
// Only in the desktop tests' own build of the shell, never in the product: lets
// the next load of one window go to a page outside our scheme, as a page that
// somehow got there would be.
std::expected<void, std::string> load_foreign_page_for_test(Shell& shell, std::string_view label,
                                                            std::string_view html,
                                                            std::string_view base_url);
#endif

}  // namespace swaylet_shell

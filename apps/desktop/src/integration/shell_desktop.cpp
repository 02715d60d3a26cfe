/*
 * Carries out the desktop port's requests by handing them to the shell, the status icon, the
 * global shortcuts, the notifier and the autostart entry. Its main work of its own is translation:
 * callers speak desktop pixels while the shell's windows use GTK units, so sizes and positions are
 * divided by a scale on the way in and multiplied on the way out. Many window calls drop the
 * shell's result, so a caller gets no sign that such a request failed. Windows are created hidden
 * and need a later show or present call.
 */
#include "integration/shell_desktop.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>

#include "swaylet_platform/x11/displays.hpp"
#include "swaylet_shell/opener.hpp"

namespace swaylet_desktop {

namespace {

// The switch has no default, so a compiler can warn when a new window type is left out; the last
// return covers values outside the enumeration.
swaylet_shell::WindowType shell_type(WindowType type) {
  switch (type) {
    case WindowType::normal:
      return swaylet_shell::WindowType::normal;
    case WindowType::utility:
      return swaylet_shell::WindowType::utility;
    case WindowType::dock:
      return swaylet_shell::WindowType::dock;
    case WindowType::notification:
      return swaylet_shell::WindowType::notification;
    case WindowType::tooltip:
      return swaylet_shell::WindowType::tooltip;
  }
  return swaylet_shell::WindowType::normal;
}

// Desktop pixels to GTK units, rounded down (also below zero).
int to_units(std::int64_t pixels, std::int64_t scale) {
  // Integer division cuts toward zero, so negative remainders need one more step down: at scale 2,
  // 3 pixels give 1 unit and -3 give -2. The scale must not be zero.
  std::int64_t units = pixels / scale;
  if (pixels % scale != 0 && pixels < 0)
    --units;
  return static_cast<int>(units);
}

}  // namespace

// The shell is kept by reference and must outlive this object. The notifier and the autostart
// entry both take the same identifier and product name from its configuration.
ShellDesktop::ShellDesktop(swaylet_shell::Shell& shell, std::filesystem::path icon_dir)
    : shell_(shell),
      icon_dir_(std::move(icon_dir)),
      notifier_(shell.context().config.identifier, shell.context().config.product_name),
      autostart_(swaylet_shell::user_config_dir(), shell.context().config.identifier,
                 shell.context().config.product_name, swaylet_shell::current_program()) {}

// The icon's callback looks this handler up at each choice, so it may be set or replaced before or
// after the icon is made.
void ShellDesktop::set_menu_handler(std::function<void(const std::string&)> handler) {
  menu_handler_ = std::move(handler);
}

void ShellDesktop::set_hot_key_handler(std::function<void(const std::string&)> handler) {
  hot_keys_.set_handler(std::move(handler));
}

bool ShellDesktop::on_main_thread() const {
  return shell_.loop().on_main_thread();
}

// False means the loop did not take the closure, which then won't run through this call.
bool ShellDesktop::post(std::function<void()> closure) {
  return shell_.loop().post(std::move(closure)).has_value();
}

void ShellDesktop::emit(std::string_view event, const swaylet_core::json::Value& payload) {
  shell_.emit(event, payload);
}

std::expected<void, std::string> ShellDesktop::notify(std::string_view title,
                                                      std::string_view body) {
  return notifier_.show(title, body);
}

std::expected<void, std::string> ShellDesktop::create_status_icon(
    const std::vector<swaylet_core::MenuEntry>& entries) {
  // The callback captures this object, so the object has to stay in place while the icon can still
  // report choices.
  auto icon = swaylet_shell::StatusIcon::create("main", shell_.context().default_window_icon,
                                                icon_dir_, [this](const std::string& id) {
                                                  if (menu_handler_)
                                                    menu_handler_(id);
                                                });
  if (!icon)
    return std::unexpected(icon.error());
  // Stored only after creation succeeded, so a failure leaves any earlier icon as it was. An error
  // from setting the menu below still leaves the new icon in place.
  icon_ = std::move(*icon);
  icon_->set_tooltip("Swaylet");
  return icon_->set_menu(entries);
}

// Hides without releasing the icon, so has_status_icon goes on answering true afterwards.
void ShellDesktop::hide_status_icon() {
  if (icon_)
    icon_->hide();
}

bool ShellDesktop::has_status_icon() const {
  return icon_ != nullptr;
}

std::expected<void, std::string> ShellDesktop::set_status_menu(
    const std::vector<swaylet_core::MenuEntry>& entries) {
  // Having no icon counts as success: there is no menu to update, and the entries are not kept for
  // a later icon.
  if (!icon_)
    return {};
  return icon_->set_menu(entries);
}

void ShellDesktop::unregister_all_hot_keys() {
  hot_keys_.unregister_all();
}

std::expected<void, HotKeyError> ShellDesktop::register_hot_key(std::string_view accelerator) {
  // Only an invalid accelerator is told apart; every other failure is reported as taken.
  auto registered = hot_keys_.register_shortcut(accelerator);
  if (registered)
    return {};
  return std::unexpected(registered.error() == swaylet_shell::ShortcutError::invalid
                             ? HotKeyError::invalid
                             : HotKeyError::taken);
}

std::optional<bool> ShellDesktop::launch_at_login_enabled() {
  return autostart_.is_enabled();
}

std::expected<void, std::string> ShellDesktop::set_launch_at_login(bool on) {
  return on ? autostart_.enable() : autostart_.disable();
}

bool ShellDesktop::has_window(std::string_view label) const {
  return shell_.has_window(label);
}

void ShellDesktop::set_content_protection(std::string_view label, bool on) {
  (void)shell_.set_content_protection(label, on);
}

// Works in one direction: it passes true, and no argument here turns cursor events back on.
void ShellDesktop::set_ignore_cursor_events(std::string_view label) {
  (void)shell_.set_ignore_cursor_events(label, true);
}

std::expected<void, std::string> ShellDesktop::create_window(const WindowRequest& request) {
  swaylet_shell::WindowOptions options;
  options.label = request.label;
  options.page = request.address;
  options.title = request.title;
  options.width = request.width;
  options.height = request.height;
  options.min_width = request.min_width;
  options.min_height = request.min_height;
  // Without a requested position both coordinates keep the option type's own defaults.
  if (request.position) {
    options.x = request.position->first;
    options.y = request.position->second;
  }
  options.maximizable = request.maximizable;
  options.minimizable = request.minimizable;
  options.resizable = request.resizable;
  options.decorated = request.decorated;
  options.transparent = request.transparent;
  options.shaped = request.shaped;
  options.always_on_top = request.always_on_top;
  options.skip_taskbar = request.skip_taskbar;
  options.focused = request.focused;
  options.focusable = request.focusable;
  options.sticky = request.sticky;
  options.type = shell_type(request.type);
  // Set whatever the request says, so the caller can size and place the window before it appears.
  options.visible = false;
  return shell_.create_window(options);
}

void ShellDesktop::emit_to(std::string_view label, std::string_view event,
                           const swaylet_core::json::Value& payload) {
  shell_.emit_to(label, event, payload);
}

void ShellDesktop::present_window(std::string_view label) {
  (void)shell_.show(label);
  (void)shell_.focus(label);
}

// Window managers may weigh the time of the user's action when deciding whether a window gets the
// focus, so a key press's own time is preferred. Otherwise the X server's time is asked for. The
// test is for presence, so a given time of 0 is used as it stands.
void ShellDesktop::present_window_at(std::string_view label, std::optional<std::uint32_t> x_time) {
  (void)shell_.show(label);
  (void)shell_.present_at(label, x_time ? *x_time : shell_.x_server_time(label));
}

std::optional<std::uint32_t> ShellDesktop::key_press_time() const {
  return hot_keys_.last_press_time();
}

void ShellDesktop::center_window(std::string_view label) {
  (void)shell_.center(label);
}

std::optional<double> ShellDesktop::inner_height(std::string_view label) const {
  // GTK's sizes are logical already.
  auto inner = shell_.inner_size(label);
  if (!inner)
    return std::nullopt;
  return static_cast<double>(inner->height);
}

// The size of the window's frame in desktop pixels, from the difference between outer and inner
// size. With 810 by 630 outside, 800 by 600 inside and scale 2 it is 20 by 60. If one of the three
// readings is missing there is no answer.
std::optional<window_fit::FrameAllowance> ShellDesktop::frame_allowance(std::string_view label) {
  auto outer = shell_.outer_size(label);
  auto inner = shell_.inner_size(label);
  auto scale = shell_.scale_factor(label);
  if (!outer || !inner || !scale)
    return std::nullopt;
  return window_fit::FrameAllowance{double(outer->width - inner->width) * *scale,
                                    double(outer->height - inner->height) * *scale};
}

// The window's own scale is used when it is known and positive, otherwise the screen's. A zero
// must not get through from the window, because to_units divides by the result.
std::int64_t ShellDesktop::units_scale(std::string_view label) const {
  const auto scale = shell_.scale_factor(label);
  return scale && *scale > 0 ? *scale : shell_.screen_scale();
}

// One scale is read for all six numbers, so they agree with each other. The new minimum is set
// before the size, so that a larger earlier minimum is no longer in force when the size is asked
// for.
void ShellDesktop::set_window_pixels(std::string_view label, const window_fit::PhysicalFit& fit) {
  const std::int64_t s = units_scale(label);
  (void)shell_.set_min_size(label, to_units(fit.min_width, s), to_units(fit.min_height, s));
  (void)shell_.set_size(label, to_units(fit.width, s), to_units(fit.height, s));
  (void)shell_.set_position(label, to_units(fit.x, s), to_units(fit.y, s));
}

void ShellDesktop::show_window(std::string_view label) {
  (void)shell_.show(label);
}

void ShellDesktop::hide_window(std::string_view label) {
  (void)shell_.hide(label);
}

bool ShellDesktop::window_visible(std::string_view label) const {
  // A window whose state can't be read counts as not visible.
  return shell_.is_visible(label).value_or(false);
}

// Rounding down means a position may land slightly short: x = 101 at scale 2 becomes 50 units,
// which is pixel 100.
void ShellDesktop::move_window(std::string_view label, std::int64_t x, std::int64_t y) {
  const std::int64_t s = units_scale(label);
  (void)shell_.set_position(label, to_units(x, s), to_units(y, s));
}

void ShellDesktop::resize_window(std::string_view label, std::int64_t width, std::int64_t height) {
  const std::int64_t s = units_scale(label);
  (void)shell_.set_size(label, to_units(width, s), to_units(height, s));
}

// The reverse of the conversion in move_window and resize_window; multiplying loses nothing, so 50
// units at scale 2 read back as 100 pixels.
std::optional<PixelRect> ShellDesktop::window_outer_rect(std::string_view label) const {
  auto rect = shell_.outer_rect(label);
  if (!rect)
    return std::nullopt;
  const std::int64_t s = units_scale(label);
  return PixelRect{rect->x * s, rect->y * s, rect->width * s, rect->height * s};
}

std::optional<PixelPoint> ShellDesktop::pointer() const {
  auto point = shell_.pointer();
  if (!point)
    return std::nullopt;
  // The pointer belongs to no particular window here, so the screen's scale is used in place of
  // units_scale.
  const double s = static_cast<double>(shell_.screen_scale());
  return PixelPoint{point->x * s, point->y * s};
}

bool ShellDesktop::screen_composited() const {
  return shell_.is_composited();
}

void ShellDesktop::request_exit(int code) {
  shell_.request_exit(code);
}

std::expected<void, std::string> ShellDesktop::open_address(std::string_view address) {
  return swaylet_shell::open_url(address);
}

std::expected<void, std::string> ShellDesktop::reveal_file(const std::filesystem::path& path) {
  return swaylet_shell::reveal_file(path);
}

bool ShellDesktop::system_reduces_motion() const {
  // The desktop's switch for animations is the nearest thing to a request
  // to reduce motion.
  GtkSettings* settings = gtk_settings_get_default();
  // Without default settings there is nothing to ask, and motion is left on.
  if (!settings)
    return false;
  // This has to be a gboolean, which is wider than bool, because g_object_get writes through the
  // pointer. TRUE stands if nothing is written.
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

std::string ShellDesktop::system_locale() const {
  // Follows the usual order of precedence, with LC_ALL over LC_MESSAGES over LANG. A variable set
  // to nothing is passed over like an unset one.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return value;
  }
  return "";
}

// Asks X11 directly and not the shell, so no conversion from GTK units is made here.
std::vector<swaylet_core::display::DisplayInfo> ShellDesktop::displays() const {
  return swaylet_platform::x11::displays::enumerate();
}

}  // namespace swaylet_desktop

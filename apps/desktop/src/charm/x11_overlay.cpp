/*
 * Forwards the application's overlay calls to two sets of platform functions: charm choice, emoji
 * and scale go to `hanging`, while visibility, drawing, full-screen state and callbacks go to
 * `overlay`. The object itself keeps only whether install succeeded; the state these calls change
 * lives behind the platform functions, so a second object would act on the same overlay.
 * Constructing it hands over the SVG picture functions, so they are in place before install hangs
 * the first charm. An error from `hanging` comes back to the caller as text.
 */
#include "charm/x11_overlay.hpp"

#include <memory>

#include "charm/picture_cache.hpp"
#include "swaylet_platform/x11/hanging.hpp"
#include "swaylet_platform/x11/overlay.hpp"
#include "swaylet_platform/x11/svg_drawing.hpp"

namespace swaylet_desktop {

namespace overlay = swaylet_platform::x11::overlay;
namespace hanging = swaylet_platform::x11::hanging;

X11Overlay::X11Overlay(const std::filesystem::path& picture_folder) {
  // Both closures below hold this shared pointer, so the cache lives as long as either of them and
  // needs no owner in the class.
  const auto cache = std::make_shared<const picture_cache::PictureCache>(
      picture_folder, [](std::string_view svg, std::uint32_t longest_side, std::stop_token stop) {
        return swaylet_platform::x11::svg_drawing::draw(svg, longest_side, std::move(stop));
      });
  hanging::set_svg_pictures({
      .known = [cache](std::string_view svg,
                       std::uint32_t longest_side) { return cache->known(svg, longest_side); },
      .draw = [cache](
                  std::string_view svg, std::uint32_t longest_side,
                  std::stop_token stop) { return cache->draw(svg, longest_side, std::move(stop)); },
  });
}

std::expected<void, std::string> X11Overlay::install(const OverlayStart& start) {
  const hanging::Look look{start.emoji, start.size_scale, start.cord_scale};
  // When `start.charm` is empty, "lucky-star" hangs.
  auto installed = hanging::install(start.debug_physics, start.charm.value_or("lucky-star"),
                                    start.placement, look);
  if (!installed) {
    return std::unexpected(installed.error().message);
  }
  // Set only once the platform has accepted the install, so after a failed first install
  // installed() stays false and callers such as the clock's tick do not ask for a charm id.
  installed_ = true;
  return {};
}

std::expected<void, std::string> X11Overlay::set_charm(const std::string& id) {
  return hanging::set_charm(id);
}

std::expected<void, std::string> X11Overlay::set_emoji(const std::string& emoji) {
  return hanging::set_emoji(emoji);
}

std::expected<void, std::string> X11Overlay::set_scale(float size_scale, float cord_scale) {
  return hanging::set_scale(size_scale, cord_scale);
}

void X11Overlay::set_preferences(const swaylet_core::settings::Preferences& preferences) {
  overlay::set_preferences(preferences);
}

std::optional<std::string> X11Overlay::current_display() {
  return overlay::current_display();
}

void X11Overlay::set_visible(bool visible) {
  overlay::set_visible(visible);
}

void X11Overlay::render_frame() {
  overlay::render_frame();
}

void X11Overlay::perform_ritual() {
  overlay::perform_ritual();
}

void X11Overlay::set_display(std::optional<std::string> display_id) {
  overlay::set_display(std::move(display_id));
}

bool X11Overlay::visible() const {
  return overlay::is_visible();
}

bool X11Overlay::held() const {
  return overlay::is_held();
}

bool X11Overlay::hidden_for_full_screen() const {
  return overlay::is_hidden_for_full_screen();
}

bool X11Overlay::full_screen_active() const {
  return overlay::full_screen_active();
}

void X11Overlay::set_on_full_screen(OnFullScreen callback) {
  overlay::set_on_full_screen(std::move(callback));
}

void X11Overlay::set_on_stepped_aside(OnSteppedAside callback) {
  overlay::set_on_stepped_aside(std::move(callback));
}

std::optional<std::string> X11Overlay::charm_id() const {
  return overlay::current_charm_id();
}

void X11Overlay::set_opacity(float opacity) {
  overlay::set_opacity(opacity);
}

void X11Overlay::clear_auto_hide() {
  overlay::clear_auto_hide();
}

void X11Overlay::bless() {
  overlay::bless();
}

bool X11Overlay::take_stepped_aside() {
  // Reads and clears in one step: a true is handed out once, and one set between a separate read
  // and clear would be lost.
  return overlay::STEPPED_ASIDE.exchange(false);
}

void X11Overlay::set_hover_fade_suppressed(bool suppressed) {
  overlay::HOVER_FADE_SUPPRESSED.store(suppressed);
}

void X11Overlay::after_next_frame(std::chrono::milliseconds at_most, std::function<void()> then) {
  overlay::after_next_frame(at_most, std::move(then));
}

void X11Overlay::set_context_menu(MenuProvider provider, MenuHandler handler) {
  overlay::set_context_menu(std::move(provider), std::move(handler));
}

void X11Overlay::set_on_placement(OnPlacement callback) {
  overlay::set_on_placement(std::move(callback));
}

void X11Overlay::set_on_visibility(OnVisibility callback) {
  overlay::set_on_visibility(std::move(callback));
}

void X11Overlay::set_on_tap(OnTap callback) {
  // The platform always gets a non-empty function, so an empty `callback` has to be caught inside
  // it; calling an empty std::function would throw. The tap is rebuilt field by field because the
  // platform's TapAt and the port's are separate types.
  overlay::set_on_tap([callback = std::move(callback)](const overlay::TapAt& tap) {
    if (callback) {
      callback(TapAt{tap.x, tap.y, tap.scale});
    }
  });
}

}  // namespace swaylet_desktop

#pragma once

// What the application asks of the charm overlay. The controller talks to the
// overlay only through this, so its rules run in tests against a recording
// overlay and the real one stays a thin adapter. Main thread only.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/display.hpp"
#include "swaylet_core/menu_entry.hpp"
#include "swaylet_core/settings.hpp"

namespace swaylet_desktop {

// Where a tap on the charm happened, in desktop pixels, with the display's scale.
struct TapAt {
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;
};

struct OverlayStart {
  bool debug_physics = false;
  std::optional<std::string> charm;  // absent: the built-in charm
  swaylet_core::display::Placement placement;
  std::optional<std::string> emoji;
  float size_scale = 1.4f;
  float cord_scale = 0.5f;
};

class OverlayPort {
 public:
  using MenuProvider = std::function<std::vector<swaylet_core::MenuEntry>()>;
  using MenuHandler = std::function<void(const std::string& item_id)>;
  using OnPlacement = std::function<void(const swaylet_core::display::Placement&)>;
  using OnVisibility = std::function<void(bool visible)>;
  using OnTap = std::function<void(const TapAt&)>;
  using OnFullScreen = std::function<void(bool active)>;
  using OnSteppedAside = std::function<void()>;

  virtual ~OverlayPort() = default;

  virtual std::expected<void, std::string> install(const OverlayStart& start) = 0;
  virtual std::expected<void, std::string> set_charm(const std::string& id) = 0;
  virtual std::expected<void, std::string> set_emoji(const std::string& emoji) = 0;
  virtual std::expected<void, std::string> set_scale(float size_scale, float cord_scale) = 0;
  virtual void set_preferences(const swaylet_core::settings::Preferences& preferences) = 0;
  virtual std::optional<std::string> current_display() = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void render_frame() = 0;
  // Plays the charm's ritual (or bounces it); nothing while it is hidden.
  virtual void perform_ritual() = 0;
  // Moves the charm to the display with that id; none: the default display.
  virtual void set_display(std::optional<std::string> display_id) = 0;

  virtual bool installed() const = 0;
  virtual bool visible() const = 0;
  // Whether the user is holding the charm (dragging it or its pin).
  virtual bool held() const = 0;
  // Whether the panel is hidden while a full-screen window covers the
  // charm's display; visible() still answers the user's show or hide.
  virtual bool hidden_for_full_screen() const = 0;
  // Whether the active window is full screen on the charm's display, as the
  // overlay's full-screen watch saw it last (whatever the preferences hide).
  virtual bool full_screen_active() const = 0;
  // The id of the charm the overlay shows; none before install.
  virtual std::optional<std::string> charm_id() const = 0;
  virtual void set_opacity(float opacity) = 0;
  // Forgets the re-hide a bless of a hidden charm leaves pending.
  virtual void clear_auto_hide() = 0;
  // Shows a hidden charm, kicks it and plays its ritual, hiding it again
  // afterwards when it was hidden.
  virtual void bless() = 0;
  // Whether the charm began to fade aside from the cursor since the last
  // call (the flag is taken).
  virtual bool take_stepped_aside() = 0;
  // While set, the charm does not fade aside under the cursor, so a tap can
  // reach it (a ringing alarm).
  virtual void set_hover_fade_suppressed(bool suppressed) = 0;

  // Runs `then` once, from the main loop, after the charm's next frame is
  // painted on the screen, or after `at_most` when none is (a hidden charm
  // paints none).
  virtual void after_next_frame(std::chrono::milliseconds at_most, std::function<void()> then) = 0;

  // Callback slots: storing replaces what was there.
  virtual void set_context_menu(MenuProvider provider, MenuHandler handler) = 0;
  virtual void set_on_placement(OnPlacement callback) = 0;
  virtual void set_on_visibility(OnVisibility callback) = 0;
  virtual void set_on_tap(OnTap callback) = 0;
  // Each time a full-screen window comes to or leaves the charm's display.
  virtual void set_on_full_screen(OnFullScreen callback) = 0;
  // Each time the charm begins to fade aside from the cursor (take_stepped_aside
  // then answers true).
  virtual void set_on_stepped_aside(OnSteppedAside callback) = 0;
};

}  // namespace swaylet_desktop

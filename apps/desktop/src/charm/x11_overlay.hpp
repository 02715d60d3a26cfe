#pragma once

// The application's overlay on the X11 desktop: OverlayPort over the
// platform's overlay panel and its hanging of charms by id.

#include <filesystem>

#include "charm/overlay_port.hpp"

namespace swaylet_desktop {

class X11Overlay final : public OverlayPort {
 public:
  // Charm pictures drawn from SVG, and those the drawing refused, are kept
  // in `picture_folder` (see picture_cache.hpp).
  explicit X11Overlay(const std::filesystem::path& picture_folder);

  std::expected<void, std::string> install(const OverlayStart& start) override;
  std::expected<void, std::string> set_charm(const std::string& id) override;
  std::expected<void, std::string> set_emoji(const std::string& emoji) override;
  std::expected<void, std::string> set_scale(float size_scale, float cord_scale) override;
  void set_preferences(const swaylet_core::settings::Preferences& preferences) override;
  std::optional<std::string> current_display() override;
  void set_visible(bool visible) override;
  void render_frame() override;
  void perform_ritual() override;
  void set_display(std::optional<std::string> display_id) override;

  bool installed() const override { return installed_; }
  bool visible() const override;
  bool held() const override;
  bool hidden_for_full_screen() const override;
  bool full_screen_active() const override;
  std::optional<std::string> charm_id() const override;
  void set_opacity(float opacity) override;
  void clear_auto_hide() override;
  void bless() override;
  bool take_stepped_aside() override;
  void set_hover_fade_suppressed(bool suppressed) override;

  void after_next_frame(std::chrono::milliseconds at_most, std::function<void()> then) override;

  void set_context_menu(MenuProvider provider, MenuHandler handler) override;
  void set_on_placement(OnPlacement callback) override;
  void set_on_visibility(OnVisibility callback) override;
  void set_on_tap(OnTap callback) override;
  void set_on_full_screen(OnFullScreen callback) override;
  void set_on_stepped_aside(OnSteppedAside callback) override;

 private:
  bool installed_ = false;
};

}  // namespace swaylet_desktop

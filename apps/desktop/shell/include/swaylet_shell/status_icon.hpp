#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swaylet_core/menu_entry.hpp"
#include "swaylet_shell/app_context.hpp"

namespace swaylet_shell {

// The status-bar icon (a StatusNotifierItem through libayatana-appindicator)
// with its menu. It is exported on D-Bus whether or not a tray shows it.
// Main thread only.
class StatusIcon {
 public:
  using OnSelect = std::function<void(const std::string& item_id)>;

  // `icon_dir` receives the icon picture (the indicator takes a file by name).
  static std::expected<std::unique_ptr<StatusIcon>, std::string> create(
      const std::string& id, const WindowIcon& icon, const std::filesystem::path& icon_dir,
      OnSelect on_select);
  ~StatusIcon();

  // Replaces the whole menu.
  std::expected<void, std::string> set_menu(const std::vector<swaylet_core::MenuEntry>& entries);
  void set_tooltip(const std::string& text);
  // Takes the icon out of the tray (at quit); the menu's answers still go out.
  void hide();

  struct Impl;

 private:
  explicit StatusIcon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace swaylet_shell

#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace swaylet_shell {

// The Exec value of a desktop entry for a program and its arguments: each
// quoted and escaped as the Desktop Entry format wants, so no path or
// argument can split or expand. Fails for texts a desktop entry cannot hold.
std::expected<std::string, std::string> desktop_exec(const std::filesystem::path& program,
                                                     std::span<const std::string> args);

// Writes a file through a temporary sibling and a rename, so a reader sees the
// old content or the new, never a part.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

// Launch at login through an XDG autostart entry:
// <config folder>/autostart/<app id>.desktop.
class Autostart {
 public:
  Autostart(std::filesystem::path config_dir, std::string app_id, std::string app_name,
            std::filesystem::path program);

  std::filesystem::path entry_path() const;
  bool is_enabled() const;
  std::expected<void, std::string> enable() const;
  std::expected<void, std::string> disable() const;

 private:
  std::filesystem::path config_dir_;
  std::string app_id_;
  std::string app_name_;
  std::filesystem::path program_;
};

// The user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
std::filesystem::path user_config_dir();
// The running program's own path.
std::filesystem::path current_program();

inline constexpr std::string_view kLinkScheme = "swaylet";

// Registers the program as the user's handler of "swaylet:" links: a desktop
// entry <data folder>/applications/<app id>.desktop with the scheme's MIME
// type, made the default handler in the user's mimeapps.list.
std::expected<void, std::string> register_link_scheme(const std::filesystem::path& data_dir,
                                                      std::string_view app_id,
                                                      std::string_view app_name,
                                                      const std::filesystem::path& program);

// The text of that desktop entry (exposed for tests).
std::expected<std::string, std::string> link_handler_entry(std::string_view app_name,
                                                           const std::filesystem::path& program);

}  // namespace swaylet_shell

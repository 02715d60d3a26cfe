#pragma once

// Where Swaylet keeps its files: one private folder per user,
// $XDG_DATA_HOME/com.quillmarsh.swaylet (~/.local/share/... by default).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_shell/app_folder.hpp"

namespace swaylet_desktop {

inline constexpr std::string_view kAppIdentifier = "com.quillmarsh.swaylet";

struct AppPaths {
  std::filesystem::path folder;
  std::filesystem::path state_file;  // folder/state.json
  std::filesystem::path charms;      // folder/charms: the catalogue cache
  std::filesystem::path own_charms;  // folder/own-charms

  friend bool operator==(const AppPaths&, const AppPaths&) = default;
};

// The paths from the environment's values (absent when unset), under the
// data folder swaylet_shell::data_home gives the shell too.
std::expected<AppPaths, std::string> app_paths(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home);

// The same from this process's environment.
std::expected<AppPaths, std::string> app_paths_from_environment();

// The one way the application's folder is made (0700).
using swaylet_shell::create_private_folder;

}  // namespace swaylet_desktop

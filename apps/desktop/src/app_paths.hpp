#pragma once

// Where Swaylet keeps its files: one private folder per user,
// $XDG_DATA_HOME/com.quillmarsh.swaylet (~/.local/share/... by default).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_desktop {

inline constexpr std::string_view kAppIdentifier = "com.quillmarsh.swaylet";

struct AppPaths {
  std::filesystem::path folder;
  std::filesystem::path state_file;  // folder/state.json
  std::filesystem::path charms;      // folder/charms: the catalogue cache
  std::filesystem::path own_charms;  // folder/own-charms

  friend bool operator==(const AppPaths&, const AppPaths&) = default;
};

// The paths from the environment's values (absent when unset). An unset,
// empty or relative XDG_DATA_HOME is ignored, as the XDG rules say; without
// an absolute HOME there is no folder: "no home folder".
std::expected<AppPaths, std::string> app_paths(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home);

// The same from this process's environment.
std::expected<AppPaths, std::string> app_paths_from_environment();

// Creates `folder` readable by its owner only (0700), with any missing
// ancestors; an existing folder is left as it is.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace swaylet_desktop

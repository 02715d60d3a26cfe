/*
 * Builds the application's paths from the shell's data folder; the two entry points differ only in
 * where the environment's values come from and share one helper.
 */
#include "app/app_paths.hpp"

namespace swaylet_desktop {

namespace {

std::expected<AppPaths, std::string> paths_under(
    const std::expected<std::filesystem::path, std::string>& data) {
  // The error text is passed on unchanged, and no path is built from a failed lookup.
  if (!data)
    return std::unexpected(data.error());
  const std::filesystem::path folder = *data / kAppIdentifier;
  return AppPaths{folder, folder / "state.json", folder / "charms", folder / "own-charms"};
}

}  // namespace

std::expected<AppPaths, std::string> app_paths(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home) {
  return paths_under(swaylet_shell::data_home(xdg_data_home, home));
}

std::expected<AppPaths, std::string> app_paths_from_environment() {
  return paths_under(swaylet_shell::data_home_from_environment());
}

}  // namespace swaylet_desktop

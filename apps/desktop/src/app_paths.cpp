/*
 * Works out where the application keeps its data and creates folders that are private to the user.
 * The path rules take their inputs as arguments and touch neither the environment nor the disk; a
 * thin wrapper feeds them the real variables.
 */
#include "app_paths.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace swaylet_desktop {

namespace {

// Unset, empty and relative values are all refused, so the data folder never depends on the
// current directory.
bool usable_absolute(std::optional<std::string_view> value) {
  return value && !value->empty() && value->front() == '/';
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

std::expected<AppPaths, std::string> app_paths(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home) {
  std::filesystem::path data;
  if (usable_absolute(xdg_data_home)) {
    // "/data" puts the application's folder right under /data; with just a home of "/home/u" it
    // goes under /home/u/.local/share.
    data = std::filesystem::path(*xdg_data_home);
  } else if (usable_absolute(home)) {
    data = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::unexpected("no home folder");
  }
  const std::filesystem::path folder = data / kAppIdentifier;
  return AppPaths{folder, folder / "state.json", folder / "charms", folder / "own-charms"};
}

std::expected<AppPaths, std::string> app_paths_from_environment() {
  return app_paths(environment("XDG_DATA_HOME"), environment("HOME"));
}

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    // A folder that is already there is accepted with whatever permissions it has.
    return {};
  }
  // Missing parents are made with the default permissions; the 0700 below applies to the last
  // folder alone.
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
      return std::unexpected(
          fmt::format("could not create {}: {}", folder.parent_path().string(), error.message()));
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Saved at once, because the is_directory call below may change errno before the message is
    // built.
    const int code = errno;
    // Another process may have made it in between.
    if (code == EEXIST && std::filesystem::is_directory(folder, error)) {
      return {};
    }
    return std::unexpected(fmt::format("could not create {}: {}", folder.string(),
                                       std::generic_category().message(code)));
  }
  return {};
}

}  // namespace swaylet_desktop

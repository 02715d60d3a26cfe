/*
 * Finds the user's data directory and creates a folder in it that is closed to group and others.
 * The environment is read first, the base directory is chosen from it, and the identifier is
 * appended before the folder is made. A folder that is already there is checked and tightened
 * instead of made anew.
 */
#include "swaylet_shell/app_folder.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace swaylet_shell {

namespace {

// A relative or empty value counts as unset, so the caller moves on to its next choice.
bool usable_absolute(std::optional<std::string_view> value) {
  return value && !value->empty() && value->front() == '/';
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

std::string failure(std::string_view what, const std::filesystem::path& path, int code) {
  return fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(code));
}

// The folder exists: it must be a folder of ours, and ours alone.
std::expected<void, std::string> make_existing_private(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link at this path fails the folder test below even
  // when it points to a folder.
  if (::lstat(folder.c_str(), &info) != 0)
    return std::unexpected(failure("could not read", folder, errno));
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(fmt::format("could not create {}: not a folder", folder.string()));
  if (info.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user", folder.string()));
  // Group and other bits are dropped and the owner's stay as they are: 0755 becomes 0700 and 0550
  // becomes 0500.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), info.st_mode & 0700) != 0)
    return std::unexpected(failure("could not close", folder, errno));
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> data_home(
    std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home) {
  if (usable_absolute(xdg_data_home))
    return std::filesystem::path(*xdg_data_home);
  if (usable_absolute(home))
    return std::filesystem::path(*home) / ".local" / "share";
  return std::unexpected(std::string("no home folder"));
}

std::expected<std::filesystem::path, std::string> data_home_from_environment() {
  return data_home(environment("XDG_DATA_HOME"), environment("HOME"));
}

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // symlink_status makes a dangling link count as existing too.
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
    return make_existing_private(folder);
  if (folder.has_parent_path()) {
    // Missing parents get the default permissions; only the last folder is made private.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) {
      return std::unexpected(
          fmt::format("could not create {}: {}", folder.parent_path().string(), error.message()));
    }
  }
  // The mode is given at creation, so the folder is at no moment open to others.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Another process may have made it in between.
    if (errno == EEXIST)
      return make_existing_private(folder);
    return std::unexpected(failure("could not create", folder, errno));
  }
  return {};
}

// With XDG_DATA_HOME unset and HOME=/home/u, the identifier "demo" gives
// /home/u/.local/share/demo. The path is returned only once the folder is private.
std::expected<std::filesystem::path, std::string> create_app_folder(std::string_view identifier) {
  auto home = data_home_from_environment();
  if (!home)
    return std::unexpected(home.error());
  std::filesystem::path folder = *home / identifier;
  if (auto created = create_private_folder(folder); !created)
    return std::unexpected(created.error());
  return folder;
}

}  // namespace swaylet_shell

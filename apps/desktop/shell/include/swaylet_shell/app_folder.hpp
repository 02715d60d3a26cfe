#pragma once

// Where the application keeps its files: one folder of the user's own under
// the user's data folder, readable by nobody else. The shell, the state file
// and the link's desktop entry all find their folders here.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace swaylet_shell {

// The user's data folder from the environment's values (absent when unset):
// XDG_DATA_HOME when it is an absolute path (the XDG rules ignore any other
// value), else HOME/.local/share; without an absolute HOME there is none:
// "no home folder".
std::expected<std::filesystem::path, std::string> data_home(
    std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home);
std::expected<std::filesystem::path, std::string> data_home_from_environment();

// Makes `folder` a folder of this user's that nobody else may read (0700),
// with any missing ancestors. An existing folder of this user's keeps its
// content and loses any access of others (a version that made it 0755 left
// it open); a file in the way, or a folder of another user, is an error.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// data_home_from_environment() / identifier, made private.
std::expected<std::filesystem::path, std::string> create_app_folder(std::string_view identifier);

}  // namespace swaylet_shell

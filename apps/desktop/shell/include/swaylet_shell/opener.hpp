#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace swaylet_shell {

// Only web and mail addresses leave the application for another program;
// anything else (file:, custom schemes, malformed text) is refused.
std::expected<void, std::string> check_openable_url(std::string_view url);

// Opens the address in the user's default program.
std::expected<void, std::string> open_url(std::string_view url);

// Shows a saved file in the file manager, selected when the file manager
// offers org.freedesktop.FileManager1, or else opens its folder.
std::expected<void, std::string> reveal_file(const std::filesystem::path& path);

}  // namespace swaylet_shell

#pragma once

#include <span>
#include <string_view>

#include "swaylet_shell/permissions.hpp"

namespace swaylet_shell {

// The labels of the application's web-view windows, in the order the grants
// list them.
std::span<const std::string_view> window_labels();

// The permission catalogues of the shell and its plugins, by name, in the order
// they are handed to the authority.
std::span<const std::string_view> permission_catalogue_names();

// The fixed table of plugin commands that each window may call.
CommandTable allowed_command_table();

// The authority built from that table: nothing denied, application commands
// not looked up.
Authority application_authority();

}  // namespace swaylet_shell

#pragma once

// What the process entry decides before anything else runs.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_desktop::entry {

// "--debug-physics" among the arguments (exactly), else the environment
// value SWAYLET_DEBUG_PHYSICS being exactly "1" or "true".
bool debug_physics_requested(std::span<const std::string> args,
                             std::optional<std::string_view> environment_value);

// The arguments after the program's name that are links of the "swaylet"
// scheme, in order.
std::vector<std::string> launch_links(std::span<const std::string> args);

}  // namespace swaylet_desktop::entry
